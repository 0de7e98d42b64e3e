// The normalised user key.
#include <gtest/gtest.h>

#include "core/user_key.h"

namespace zorv {
namespace {

TEST(NormUser, TrimsDropsTheFirstDomainAndFoldsCase) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"  PC01\\Alice  ", "alice"}, {"ALICE", "alice"},       {"", ""},
        {"DOM\\sub\\bob", "sub\\bob"}, {"PC01\\ bob", " bob"},   {"bob@corp.example", "bob@corp.example"},
        {"\xC3\x84NNE", "\xC3\xA4nne"},  // full case mapping, not ASCII only
    };
    for (const Case& c : cases) EXPECT_EQ(norm_user(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace zorv
