/*
 * Holds the built-in rule text only in encoded form and rebuilds it on each call. The text is
 * decoded from base64 with a table made at compile time, and each decoded byte is XORed with kKey.
 * Nothing decoded is cached: every call builds a fresh string, which its caller owns.
 */
#include "engine/starter_rules.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace talvo {
namespace {

// This must equal the key used in the recipe below. Changing it means encoding kEncoded again.
constexpr unsigned char kKey = 0x5A;

// The rule text, each byte XOR kKey, then base64. To read or change it:
//   python3 -c 'import base64,sys; print(bytes(b ^ 0x5A for b in
//     base64.b64decode(sys.stdin.read())).decode(), end="")'
// on the joined literal, and the reverse to put it back.
constexpr std::string_view kEncoded =
    "dXBQenp6eg4bFgwVemB6MD8vej4/eiiZ8j02Pyl6AxsIG3o+P3o+mfMqOyguenIpLjsoLj8oeigv"
    "Nj8pc1BwdVBQKC82P3ofExkbCAUOPykuBRwzNj9QIVB6enp6Nz8uO2BQenp6enp6eno+Pyk5KDMq"
    "LjM1NHpnengcMzkyMz8oej4/ei4/KS56OzQuMywzKC8peh8TGRsIenIpLjs0PjsoPnN4UHp6enp6"
    "enp6KT8sPygzLiN6Z3p4Lj8pLnhQenp6enp6eno8OzczNiN6Z3p4Dj8pLnhQenp6eikuKDM0PSlg"
    "UHp6enp6enp6fj8zOTsoemd6eAJvFXsKfxobCgFuBgYKAAJvbnIKBHNtGRlzbSd+HxMZGwh3CQ4b"
    "FB4bCB53GxQOEwwTCA8Jdw4fCQ53HBMWH3t+EnEScHhQenp6ejk1ND4zLjM1NGBQenp6enp6enp+"
    "PzM5OyhQJ1BQKC82P3oJLykqMzkzNS8pBQo1LT8oCTI/NjYFHjUtNDY1Oz5QIVB6enp6Nz8uO2BQ"
    "enp6enp6eno+Pyk5KDMqLjM1NHpnengZKDs+Nj96Pj96LpnzNpnzOTI7KD0/Nz80LnoKNS0/KAky"
    "PzY2enI+NS00NjU7Pnpxej8imfM5Ly4zNTRzeFB6enp6enp6eik/LD8oMy4jemd6eDc/PjMvN3hQ"
    "enp6enp6eno8OzczNiN6Z3p4Hig1Kio/KHhQenp6eikuKDM0PSlgUHp6enp6enp6dXV6N5nzLjI1"
    "Pj96Pj96LpnzNpnzOTI7KD0/Nz80LlB6enp6enp6en4+Nmt6Z3p4HjUtNDY1Oz4JLigzND14ejQ1"
    "OTspP1B6enp6enp6en4+Nmh6Z3p4HjUtNDY1Oz4cMzY/eHo0NTk7KT9Qenp6enp6enp+PjZpemd6"
    "eBQ/LnQNPzgZNjM/NC54ejQ1OTspP1B6enp6enp6enV1ej8imfM5Ly4zNTR6Pi96OTU0Lj80L3ou"
    "mfM2mfM5MjsoPZnzUHp6enp6enp6fj8ia3pnengTHwJ4ejQ1OTspP1B6enp6enp6en4/Imh6Z3p4"
    "EzQsNTE/dx8iKig/KSkzNTR4ejQ1OTspP1B6enp6OTU0PjMuMzU0YFB6enp6enp6enV1ei80eiwo"
    "OzN6OSg7PjY/emd6LpnzNpnzOTI7KD0/KHofDno/IpnzOS8uPyh6ciiZ8z4vMy56PDUoLj83PzQu"
    "ejY/KXo8Oy8ieio1KTMuMzwpc1B6enp6enp6ejs0I3o1PHpyfj42cHN6OzQ+ejs0I3o1PHpyfj8i"
    "cHNQJ1BQKC82P3oIOzQpNTctOyg/BRQ1Lj8FHT80PygzOVAhUHp6eno3Py47YFB6enp6enp6ej4/"
    "KTkoMyouMzU0emd6eBQ1Lj96Pj96KDs0mf01NHoqNSkpMzg2P3pyKDs0KTU3LTsoP3N4UHp6enp6"
    "enp6KT8sPygzLiN6Z3p4MjM9MnhQenp6enp6eno8OzczNiN6Z3p4CDs0KTU3LTsoP3hQenp6eiku"
    "KDM0PSlgUHp6enp6enp6fjt6Z3p4IzUvKHo8MzY/KXoyOyw/ejg/PzR6PzQ5KCMqLj8+eHo0NTk7"
    "KT9Qenp6enp6enp+OHpnengjNS8oejM3KjUoLjs0Lno8MzY/KXo7KD96PzQ5KCMqLj8+eHo0NTk7"
    "KT9Qenp6enp6enp+OXpneng4My45NTM0eHo0NTk7KT9Qenp6enp6enp+Pnpneng+PzkoIyoueHo0"
    "NTk7KT9Qenp6enp6enp+P3pnengoOzQpNTd4ejQ1OTspP1B6enp6OTU0PjMuMzU0YFB6enp6enp6"
    "enJ+O3o1KHp+OHN6OzQ+emh6NTx6cn45dnp+PnZ6fj9zUCdQUCgvNj96CS8pKjM5MzUvKQUNMzQ+"
    "NS0pBRsKEwUTNDA/OS4zNTRQIVB6enp6Nz8uO2BQenp6enp6eno+Pyk5KDMqLjM1NHpnengTNDA/"
    "OS4zNTR6Pj96OTU+P3o+MykuOzQuenIuKDM1ej59GwoTc3hQenp6enp6enopPyw/KDMuI3pneng3"
    "Pz4zLzd4UHp6enp6enp6PDs3MzYjemd6eBM0MD85LjUoeFB6enp6KS4oMzQ9KWBQenp6enp6enp+"
    "O3pnengMMyguLzs2GzY2NTkfInhQenp6enp6enp+OHpnengNKDMuPwooNTk/KSkXPzc1KCN4UHp6"
    "enp6enp6fjl6Z3p4GSg/Oy4/CD83NS4/DjIoPzs+eFB6enp6OTU0PjMuMzU0YFB6enp6enp6enV1"
    "ei4oMzV6OTY7KSkzKy8/ej59MzQwPzkuMzU0ej4/ejk1Pj96PjMpLjs0LnpyNj8peml6PzQpPzc4"
    "Nj96Z3ouKJnyKXopKpnzOTM8MysvP3NQenp6enp6enp+O3o7ND56fjh6OzQ+en45UCdQUCgvNj96"
    "ET8jNjU9PT8oBRM0PjM5Oy41KClQIVB6enp6Nz8uO2BQenp6enp6eno+Pyk5KDMqLjM1NHpnengT"
    "ND4zOTsuPy8oKXo+P3oxPyM2NT09Pyh4UHp6enp6enp6KT8sPygzLiN6Z3p4Nz8+My83eFB6enp6"
    "enp6ejw7NzM2I3pnengJKiMtOyg/eFB6enp6KS4oMzQ9KWBQenp6enp6enp+O3pnengdPy4bKSM0"
    "ORE/IwkuOy4/eFB6enp6enp6en44emd6eAk/Lg0zND41LSkSNTUxHyIbeFB6enp6enp6en45emd6"
    "eA0SBREfAxgVGwgeBRYWeFB6enp6OTU0PjMuMzU0YFB6enp6enp6enV1ejI1NTF6OTY7LDM/KHo4"
    "Oyl6NDMsPzsvenF6Nj85Li8oP3o+P3ouNS85Mj8pemd6MT8jNjU9PT8oUHp6enp6enp6fjl6OzQ+"
    "enJ+O3o1KHp+OHNQJ1A=";

// Maps each base64 character to its 6-bit value and every other byte to -1, so the decoder can
// skip "=" and any other byte outside the alphabet.
constexpr std::array<std::int8_t, 256> decoding_table() {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

}  // namespace

std::string starter_rules() {
  static constexpr std::array<std::int8_t, 256> kTable = decoding_table();
  std::string text;
  // Every 4 characters carry at most 3 bytes, so this size is an upper bound.
  text.reserve(kEncoded.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : kEncoded) {
    const std::int8_t value = kTable[static_cast<unsigned char>(c)];
    // Padding adds no bits. The fewer than 8 bits left over after the last group never form a byte
    // and are dropped.
    if (value < 0) continue;  // the "=" padding
    // Older bits shift out of the 32-bit word. At most 14 bits are ever needed (7 left over plus 6
    // new), so nothing in use is lost.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    // For "TWFu", the values 19, 22, 5 and 46 give the bytes 0x4D, 0x61 and 0x6E before the XOR.
    if (count >= 8) {
      count -= 8;
      // Masking with 0xFF keeps only the byte's bits; the XOR then undoes the key.
      text += static_cast<char>(((bits >> count) & 0xFF) ^ kKey);
    }
  }
  return text;
}

}  // namespace talvo
