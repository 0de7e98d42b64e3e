// SHA-256 and the salted, iterated password hash of the simulated machine's
// user database.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace winsim {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view data);
std::string to_hex(std::string_view bytes);
std::string to_hex(const Sha256Digest& d);

// Random bytes from the system's generator, as hex (salts).
std::string random_hex(std::size_t n_bytes);

// Hex of the digest after kPasswordRounds rounds of
// h = SHA-256(h || salt || password), starting from h = SHA-256(salt || password).
// salt_hex is used as text.
inline constexpr int kPasswordRounds = 10000;
std::string password_hash(std::string_view password, std::string_view salt_hex);

}  // namespace winsim
