#pragma once

#include "Failure.h"

#include <optional>

namespace morv::test {

// Runs the action and hands back the Failure it raised, or nothing when it went through.
template <typename Action> std::optional<Failure> failureOf(Action&& action)
{
    try {
        action();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

} // namespace morv::test
