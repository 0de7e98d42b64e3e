// The reader of console tools' comma-separated values.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/csv_reader.h"

namespace zorv {
namespace {

std::vector<std::vector<std::string>> read_all(std::string_view text) {
    CsvReader r(text);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    while (r.next_row(row)) rows.push_back(row);
    return rows;
}

TEST(CsvReader, QuotingCommasDoubledQuotesAndLineEnds) {
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(read_all("\"a\",\"b, c\",\"say \"\"hi\"\"\"\r\n\"d\",,e\n"),
              (Rows{{"a", "b, c", "say \"hi\""}, {"d", "", "e"}}));
    EXPECT_EQ(read_all("\"two\r\nlines\",x"), (Rows{{"two\r\nlines", "x"}}));
    EXPECT_EQ(read_all("\r\n\r\nonly\r\n"), (Rows{{"only"}}));        // blank lines carry no row
    EXPECT_EQ(read_all("\"unclosed, to the end"), (Rows{{"unclosed, to the end"}}));
    EXPECT_EQ(read_all("a,\r\n"), (Rows{{"a", ""}}));
    EXPECT_TRUE(read_all("").empty());
}

}  // namespace
}  // namespace zorv
