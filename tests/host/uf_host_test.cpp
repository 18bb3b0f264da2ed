// The host's constants, sizes and signatures as its API defines them.
//
// These are the host's ABI, not this project's choice: a command built with
// another value would show another dialog, install another mask or overrun a
// buffer the host writes. The values below are written out here, not taken
// from uf_host.h, so that a change to the header fails here.
#include "uf_host.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace {

TEST(uf_host, constants_are_the_hosts)
{
    EXPECT_EQ(UF_UI_SEL_MASK_CLEAR_AND_ENABLE_SPECIFIC, 3);
    EXPECT_EQ(UF_UI_SEL_SCOPE_ANY_IN_ASSEMBLY, 3);
    EXPECT_EQ(UF_MESSAGE_BUFFER_SIZE, 133);
    EXPECT_EQ(UF_MENU_ITEM_SIZE, 16);
    EXPECT_EQ(NULL_TAG, 0u);
}

TEST(uf_host, types_have_the_hosts_layout)
{
    EXPECT_EQ(sizeof(tag_t), 4u);
    EXPECT_TRUE(std::is_unsigned<tag_t>::value);
    EXPECT_EQ(sizeof(UF_UNDO_mark_id_t), 4u);
    EXPECT_EQ(sizeof(UF_UI_mask_t), 12u);
    EXPECT_EQ(offsetof(UF_UI_mask_t, object_type), 0u);
    EXPECT_EQ(offsetof(UF_UI_mask_t, object_subtype), 4u);
    EXPECT_EQ(offsetof(UF_UI_mask_t, solid_type), 8u);
}

TEST(uf_host, the_entry_dialog_takes_items_of_16_characters)
{
    EXPECT_TRUE((std::is_same<decltype(&uc1609),
                              int (*)(const char *, const char (*)[16], int, double *, int *)>::value));
}

}  // namespace
