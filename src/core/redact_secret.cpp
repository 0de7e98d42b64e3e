#include "core/redact_secret.h"

namespace zorv {

namespace {

// A letter, a digit, an underscore or any byte of a multi-byte UTF-8
// character: the characters a word is made of.
bool word_byte(unsigned char c) {
    return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The secret at text[at..] stands on its own: where its first (last)
// character is a word character, the character before (after) it is not.
bool whole_at(const std::string& text, size_t at, const std::string& secret) {
    const size_t end = at + secret.size();
    if (word_byte(secret.front()) && at > 0 && word_byte(text[at - 1])) return false;
    if (word_byte(secret.back()) && end < text.size() && word_byte(text[end])) return false;
    return true;
}

// A secret this short can stand inside ordinary words by chance ("e" in
// "Creating"): only its whole occurrences are masked. A longer one inside a
// word is still the secret and is masked wherever it stands.
constexpr size_t kShortSecretChars = 3;

size_t utf8_chars(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string redact_secret(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    static const std::string kMask = "********";
    const bool short_secret = utf8_chars(secret) <= kShortSecretChars;
    size_t at = text.find(secret);
    while (at != std::string::npos) {
        if (!short_secret || whole_at(text, at, secret)) {
            text.replace(at, secret.size(), kMask);
            at = text.find(secret, at + kMask.size());
        } else {
            at = text.find(secret, at + 1);
        }
    }
    return text;
}

}  // namespace zorv
