// The states of the last transaction that the window's pictures show, one
// picture each on either window system: what the result field says in it,
// and how many frames the terminal sends to reach it.
#pragma once

#include <cstddef>
#include <string>

#include "app/status_texts.h"

namespace window_states {

enum class State { Approved, Declined, Waiting, InDoubt, NotSent, Reversed };

struct Picture {
    State state;
    const char* suffix; // after the system's own name: "" for the approved one
    std::size_t framesReceived;
};

inline constexpr Picture kPictures[] = {
    {State::Approved, "", 2},         {State::Declined, "-declined", 2}, {State::Waiting, "-waiting", 1},
    {State::InDoubt, "-in-doubt", 1}, {State::NotSent, "-not-sent", 0},  {State::Reversed, "-reversed", 4},
};

inline std::string ShownFor(State state) {
    switch (state) {
    case State::Approved: return texts::TransactionOk();
    case State::Declined: return texts::TransactionFailed();
    case State::Waiting: return texts::WaitingForAnswer(1);
    case State::InDoubt: return texts::TransactionInDoubt();
    case State::NotSent: return texts::AmountMalformed();
    case State::Reversed: return texts::UnconfirmedReversed();
    }
    return {};
}

} // namespace window_states
