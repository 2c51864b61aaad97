// Shared helpers of the tests: exact-message exception checks and a report
// sink that records its lines.
#pragma once

#include "model/AddProc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Expects `statement` to throw `type` whose what() equals `message` exactly.
#define EXPECT_THROW_MSG(statement, type, message)                                          \
    do {                                                                                    \
        try {                                                                               \
            statement;                                                                      \
            ADD_FAILURE() << "Expected " #type " from: " #statement;                      \
        } catch (const type& e_) {                                                          \
            EXPECT_EQ(std::string(message), std::string(e_.what()));                        \
        } catch (const std::exception& other_) {                                            \
            ADD_FAILURE() << "Wrong exception from " #statement ": " << other_.what();      \
        }                                                                                   \
    } while (0)

namespace ovalis::test {

// A report sink that keeps every line.
struct Report {
    std::vector<std::string> lines;
    AddProc sink()
    {
        return [this](const std::string& s) { lines.push_back(s); };
    }
};

// The two-line subscript message.
inline std::string Subscript(const std::string& second)
{
    return "subscript out of bounds in\n" + second;
}

} // namespace ovalis::test
