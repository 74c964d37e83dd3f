#include "json/shortest_float.hpp"

#include <array>
#include <bit>
#include <cmath>

namespace rulka::format {
namespace {

// 10^e scaled into [2^63, 2^64), rounded up, for e = -31 .. 45: the powers
// a float's nearest decimals need.
constexpr int kLeastPower = -31;
constexpr std::array<std::uint64_t, 77> kPowersOfTen = {
    0x81CEB32C4B43FCF5, 0xA2425FF75E14FC32, 0xCAD2F7F5359A3B3F, 0xFD87B5F28300CA0E, 0x9E74D1B791E07E49,
    0xC612062576589DDB, 0xF79687AED3EEC552, 0x9ABE14CD44753B53, 0xC16D9A0095928A28, 0xF1C90080BAF72CB2,
    0x971DA05074DA7BEF, 0xBCE5086492111AEB, 0xEC1E4A7DB69561A6, 0x9392EE8E921D5D08, 0xB877AA3236A4B44A,
    0xE69594BEC44DE15C, 0x901D7CF73AB0ACDA, 0xB424DC35095CD810, 0xE12E13424BB40E14, 0x8CBCCC096F5088CC,
    0xAFEBFF0BCB24AAFF, 0xDBE6FECEBDEDD5BF, 0x89705F4136B4A598, 0xABCC77118461CEFD, 0xD6BF94D5E57A42BD,
    0x8637BD05AF6C69B6, 0xA7C5AC471B478424, 0xD1B71758E219652C, 0x83126E978D4FDF3C, 0xA3D70A3D70A3D70B,
    0xCCCCCCCCCCCCCCCD, 0x8000000000000000, 0xA000000000000000, 0xC800000000000000, 0xFA00000000000000,
    0x9C40000000000000, 0xC350000000000000, 0xF424000000000000, 0x9896800000000000, 0xBEBC200000000000,
    0xEE6B280000000000, 0x9502F90000000000, 0xBA43B74000000000, 0xE8D4A51000000000, 0x9184E72A00000000,
    0xB5E620F480000000, 0xE35FA931A0000000, 0x8E1BC9BF04000000, 0xB1A2BC2EC5000000, 0xDE0B6B3A76400000,
    0x8AC7230489E80000, 0xAD78EBC5AC620000, 0xD8D726B7177A8000, 0x878678326EAC9000, 0xA968163F0A57B400,
    0xD3C21BCECCEDA100, 0x84595161401484A0, 0xA56FA5B99019A5C8, 0xCECB8F27F4200F3A, 0x813F3978F8940985,
    0xA18F07D736B90BE6, 0xC9F2C9CD04674EDF, 0xFC6F7C4045812297, 0x9DC5ADA82B70B59E, 0xC5371912364CE306,
    0xF684DF56C3E01BC7, 0x9A130B963A6C115D, 0xC097CE7BC90715B4, 0xF0BDC21ABB48DB21, 0x96769950B50D88F5,
    0xBC143FA4E250EB32, 0xEB194F8E1AE525FE, 0x92EFD1B8D0CF37BF, 0xB7ABC627050305AE, 0xE596B7B0C643C71A,
    0x8F7E32CE7BEA5C70, 0xB35DBF821AE4F38C,
};

// floor(log2(10^e)), floor(log10(2^e)) and floor(log10(3/4 * 2^e)) for the
// exponents a float has.
int floor_log2_pow10(int e) { return (e * 1741647) >> 19; }
int floor_log10_pow2(int e) { return (e * 1262611) >> 22; }
int floor_log10_three_quarters_pow2(int e) { return (e * 1262611 - 524031) >> 22; }

// (g * cp) / 2^64, with its last bit set when the rest is not zero: the
// rounding that keeps the comparisons below exact.
std::uint32_t round_to_odd(std::uint64_t g, std::uint32_t cp) {
  // The product shifted down 32 bits fits in 64, as cp has 32 bits.
  const std::uint64_t low = (g & 0xFFFFFFFFu) * cp;
  const std::uint64_t shifted = (g >> 32) * cp + (low >> 32);
  const auto high = static_cast<std::uint32_t>(shifted >> 32);
  const auto middle = static_cast<std::uint32_t>(shifted);
  return high | (middle > 1 ? 1u : 0u);
}

DecimalFloat without_trailing_zeros(DecimalFloat d) {
  if (d.digits == 0) return d;
  while (d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.exponent;
  }
  return d;
}

}  // namespace

// The bounds of the values that read back as the float are scaled to a
// decimal power where at most one or two multiples of ten lie between them;
// the shortest is the one with fewer digits, else the nearest.
DecimalFloat shortest_decimal(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(std::abs(value));
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  const std::uint32_t biased = bits >> 23;
  std::uint32_t c = 0;
  int q = 0;
  if (biased != 0) {
    c = fraction | 0x800000u;
    q = static_cast<int>(biased) - 150;
    if (q <= 0 && q > -24) {  // a whole number
      const std::uint32_t whole = c >> -q;
      if (whole << -q == c) return without_trailing_zeros({whole, 0});
    }
  } else {
    c = fraction;
    q = -149;
  }
  if (c == 0) return {};
  const bool even = c % 2 == 0;
  const bool lower_closer = fraction == 0 && biased > 1;
  const std::uint32_t cbl = 4 * c - 2 + (lower_closer ? 1u : 0u);
  const std::uint32_t cb = 4 * c;
  const std::uint32_t cbr = 4 * c + 2;
  const int k = lower_closer ? floor_log10_three_quarters_pow2(q) : floor_log10_pow2(q);
  const int h = q + floor_log2_pow10(-k) + 1;
  const std::uint64_t g = kPowersOfTen[static_cast<std::size_t>(-k - kLeastPower)];
  const std::uint32_t vbl = round_to_odd(g, cbl << h);
  const std::uint32_t vb = round_to_odd(g, cb << h);
  const std::uint32_t vbr = round_to_odd(g, cbr << h);
  const std::uint32_t lower = vbl + (even ? 0u : 1u);
  const std::uint32_t upper = vbr - (even ? 0u : 1u);
  const std::uint32_t s = vb / 4;
  if (s >= 10) {
    const std::uint32_t sp = s / 10;
    const bool up_inside = lower <= 40 * sp;
    const bool wp_inside = 40 * sp + 40 <= upper;
    if (up_inside != wp_inside) return without_trailing_zeros({sp + (wp_inside ? 1u : 0u), k + 1});
  }
  const bool u_inside = lower <= 4 * s;
  const bool w_inside = 4 * s + 4 <= upper;
  if (u_inside != w_inside) return without_trailing_zeros({s + (w_inside ? 1u : 0u), k});
  const std::uint32_t mid = 4 * s + 2;
  const bool round_up = vb > mid || (vb == mid && (s & 1u) != 0);
  return without_trailing_zeros({s + (round_up ? 1u : 0u), k});
}

}  // namespace rulka::format
