// A window described as data: every control with its kind, name, text, place,
// hint, tab position, font and read-only state, the labels and the frame.
// Each window system builds its window from such a table, and the layout
// tests compare the built window with it.
#pragma once

#include <cstddef>

struct LayoutRect {
    int left, top, width, height;
};

enum class ControlKind { Edit, Button, LineView, List };

struct ControlRow {
    ControlKind kind;
    const char* name;
    const char* textUtf8; // caption or initial text
    LayoutRect place;
    bool readOnly;
    const char* hintUtf8; // nullptr: no hint
    int fontPixels;
};

struct LabelRow {
    const char* name;
    const char* captionUtf8;
    int left, top; // sized to the caption
    int height;
};

struct BevelRow {
    const char* name;
    LayoutRect place;
};

struct FormLayout {
    const char* captionUtf8;
    int left, top;                 // place on the screen
    int clientWidth, clientHeight; // fixed: the window cannot be resized
    const char* fontFamily;
    int fontPixels;
    const ControlRow* controls; // in tab order: a row's index is its tab position
    std::size_t controlCount;
    const LabelRow* labels;
    std::size_t labelCount;
    const BevelRow* bevels; // lie beneath the controls
    std::size_t bevelCount;
};
