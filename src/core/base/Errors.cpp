/*
 * Builds the place prefix of error messages from an ErrorPlace; a known specimen takes precedence
 * over a line number, and unknown parts are left out.
 */
#include "base/Errors.h"

#include "base/InputText.h"

namespace ovalis {

std::string PlaceText(const ErrorPlace& place)
{
    std::string where = place.file;
    // A line number appears only after a file name and is dropped when a specimen is known.
    if (place.specimen > 0) {
        std::string id = place.specimenId;
        // An identifier made only of blanks is emptied by this first erase.
        id.erase(0, id.find_first_not_of(' '));
        id.erase(id.find_last_not_of(' ') + 1);
        where += (where.empty() ? "" : ": ") + std::string("specimen ") + std::to_string(place.specimen) + " (ID=" +
                 Excerpt(id) + ")";
    } else if (place.line > 0 && !where.empty()) {
        where += ":" + std::to_string(place.line);
    }
    return where;
}

std::string PlacedMessage(const std::string& message, const ErrorPlace& place)
{
    const std::string where = PlaceText(place);
    return where.empty() ? message : where + ": " + message;
}

} // namespace ovalis
