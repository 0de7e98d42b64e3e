// A reader for comma-separated values as console tools print them: cells
// separated by commas, rows by CRLF or LF, a cell in double quotes may hold
// commas, line breaks and doubled double quotes (one quote each).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorv {

class CsvReader {
public:
    explicit CsvReader(std::string_view text) : text_(text) {}

    // Reads the next row into cells, reusing its strings; blank lines are
    // skipped. False when the text is used up. Text that is not CSV still
    // reads as rows (an unclosed quote runs to the end of the text), so the
    // caller decides by the cells what it got.
    bool next_row(std::vector<std::string>& cells);

private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace zorv
