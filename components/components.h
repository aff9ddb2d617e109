// The small object model the window and its handlers are written against:
// every handler receives its sender as a TObject, and a button is told apart
// from another only by its component Name.
#pragma once

#include <string>
#include <utility>

class TObject {
public:
    virtual ~TObject() = default;
};

class TComponent : public TObject {
public:
    explicit TComponent(std::string name) : Name(std::move(name)) {}
    const std::string Name;
};
