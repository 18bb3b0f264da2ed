// The flat set of tags behind the selection dialog's picks and the highlights:
// what goes in, what a removal shifts back, and what growing keeps.
#include "tag_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

std::vector<tag_t> sorted_tags(const standin::tag_set &set)
{
    std::vector<tag_t> tags;
    set.for_each([&](tag_t tag) { tags.push_back(tag); });
    std::sort(tags.begin(), tags.end());
    return tags;
}

// Random insertions and removals against std::set: tags from a small range
// collide in long runs, so removals shift entries back across the table's
// end as well; tags from the whole range spread out.
TEST(standin_tag_set, holds_what_a_set_holds_through_insertions_and_removals)
{
    for (tag_t range : {tag_t(40), tag_t(1000), tag_t(UINT32_MAX)}) {
        std::mt19937 random(range);
        std::uniform_int_distribution<tag_t> pick(1, range);
        standin::tag_set set;
        std::set<tag_t> expected;
        for (int step = 0; step < 20000; ++step) {
            const tag_t tag = pick(random);
            if (random() % 3 == 0) EXPECT_EQ(set.erase(tag), expected.erase(tag) == 1) << tag;
            else EXPECT_EQ(set.insert(tag), expected.insert(tag).second) << tag;
            ASSERT_EQ(set.size(), expected.size());
            if (step % 97 == 0) {
                ASSERT_EQ(sorted_tags(set), std::vector<tag_t>(expected.begin(), expected.end())) << "step " << step;
                for (tag_t t = 1; t <= std::min<tag_t>(range, 64); ++t) ASSERT_EQ(set.contains(t), expected.count(t) == 1);
            }
        }
        for (tag_t tag : std::vector<tag_t>(expected.begin(), expected.end())) EXPECT_TRUE(set.erase(tag));
        EXPECT_TRUE(set.empty());
        EXPECT_TRUE(sorted_tags(set).empty());
    }
}

TEST(standin_tag_set, never_holds_the_null_tag)
{
    standin::tag_set set(4);
    EXPECT_FALSE(set.contains(NULL_TAG)) << "an empty slot is not a tag";
    EXPECT_FALSE(set.insert(NULL_TAG));
    EXPECT_FALSE(set.erase(NULL_TAG));
    EXPECT_TRUE(set.insert(7));
    EXPECT_FALSE(set.contains(NULL_TAG));
    EXPECT_EQ(set.size(), 1u);
    EXPECT_FALSE(standin::tag_set().contains(7));
    EXPECT_FALSE(standin::tag_set().erase(7));
}

}  // namespace
