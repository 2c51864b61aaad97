/*
 * Checks how an error place becomes text, and how that text is put in front of an error's message.
 */
#include "base/Errors.h"

#include <gtest/gtest.h>

using namespace ovalis;

namespace {

// Where an error's cause lies, in front of its unchanged message.
TEST(Errors, PlacedMessageSaysWhere)
{
    struct Case {
        ErrorPlace place;
        std::string where;
        std::string text;
    };
    // A line number follows the file after a colon. A specimen adds its number and its ID with the
    // trailing space dropped, and the parts join with ": ". An empty place leaves the message
    // unchanged.
    const Case cases[] = {
        {{"data.lmk", 12, 0, ""}, "data.lmk:12", "data.lmk:12: Error in file,\n\"x\" not a valid integer"},
        {{"data.kmx", 0, 0, ""}, "data.kmx", "data.kmx: Error in file,\n\"x\" not a valid integer"},
        {{"data.lmk", 0, 3, "wing3 "},
         "data.lmk: specimen 3 (ID=wing3)",
         "data.lmk: specimen 3 (ID=wing3): Error in file,\n\"x\" not a valid integer"},
        {{"", 0, 2, "S2"}, "specimen 2 (ID=S2)", "specimen 2 (ID=S2): Error in file,\n\"x\" not a valid integer"},
        // A line without its file says nothing.
        {{"", 7, 0, ""}, "", "Error in file,\n\"x\" not a valid integer"},
        {{}, "", "Error in file,\n\"x\" not a valid integer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.where, PlaceText(c.place));
        EXPECT_EQ(c.text, PlacedMessage("Error in file,\n\"x\" not a valid integer", c.place));
    }
}

} // namespace
