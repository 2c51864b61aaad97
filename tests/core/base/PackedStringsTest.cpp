/*
 * Checks PackedStrings against a std::vector<std::string> fed the same 2000 seeded random
 * push_back, insert, replace and erase calls, comparing all of the strings after every step and
 * the last one at the end.
 */
#include "base/PackedStrings.h"

#include "Shapes.h"
#include "TestSupport.h"

using namespace ovalis;

namespace {

// Every change leaves the same strings as the same change to a vector of
// strings, empty strings included, wherever it happens.
TEST(PackedStrings, ChangesAsAVectorOfStrings)
{
    test::Random rnd(11);
    PackedStrings packed;
    std::vector<std::string> model;
    for (int step = 0; step < 2000; ++step) {
        // About three strings in ten are empty, so empty entries get inserted, replaced and erased
        // as often as any other.
        const std::string s(static_cast<std::size_t>(rnd.Uniform() < 0.3 ? 0 : rnd.Uniform(1, 6)),
                            static_cast<char>('a' + step % 26));
        // Ranges from zero to the size, so inserts also land before the first and after the last
        // entry.
        const auto at = static_cast<std::size_t>(rnd.Uniform() * static_cast<double>(model.size() + 1));
        const double what = rnd.Uniform();
        // An empty model always takes a push_back, so replace and erase below always have an index
        // to clamp to.
        if (what < 0.4 || model.empty()) {
            packed.push_back(s);
            model.push_back(s);
        } else if (what < 0.6) {
            packed.insert(at, s);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), s);
        } else if (what < 0.8) {
            const std::size_t i = std::min(at, model.size() - 1);
            packed.replace(i, s);
            model[i] = s;
        } else {
            const std::size_t from = std::min(at, model.size() - 1);
            // Erases one to three entries, cut short at the end.
            const std::size_t to = std::min(model.size(), from + 1 + step % 3);
            packed.erase(from, to);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(from), model.begin() + static_cast<std::ptrdiff_t>(to));
        }
        ASSERT_EQ(model, packed.Strings()) << "step " << step;
    }
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(model.back(), packed.back());
}

} // namespace
