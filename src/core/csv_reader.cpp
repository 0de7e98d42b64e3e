#include "core/csv_reader.h"

namespace zorv {

bool CsvReader::next_row(std::vector<std::string>& cells) {
    const size_t n = text_.size();
    // Blank lines carry no row.
    while (pos_ < n && (text_[pos_] == '\r' || text_[pos_] == '\n')) ++pos_;
    if (pos_ >= n) return false;

    size_t count = 0;
    auto next_cell = [&]() -> std::string& {
        if (count == cells.size()) cells.emplace_back();
        std::string& c = cells[count++];
        c.clear();
        return c;
    };

    std::string* cell = &next_cell();
    while (pos_ < n) {
        const char ch = text_[pos_];
        if (ch == '"') {
            // A quoted stretch: up to the quote that is not doubled.
            ++pos_;
            while (pos_ < n) {
                size_t q = text_.find('"', pos_);
                if (q == std::string_view::npos) {
                    cell->append(text_.substr(pos_));
                    pos_ = n;
                    break;
                }
                cell->append(text_.substr(pos_, q - pos_));
                pos_ = q + 1;
                if (pos_ < n && text_[pos_] == '"') {
                    cell->push_back('"');
                    ++pos_;
                    continue;
                }
                break;
            }
            continue;
        }
        if (ch == ',') {
            ++pos_;
            cell = &next_cell();
            continue;
        }
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') ++pos_;
            ++pos_;
            break;
        }
        // Unquoted text up to the next delimiter or quote.
        size_t end = text_.find_first_of(",\r\n\"", pos_);
        if (end == std::string_view::npos) end = n;
        cell->append(text_.substr(pos_, end - pos_));
        pos_ = end;
    }
    cells.resize(count);
    return true;
}

}  // namespace zorv
