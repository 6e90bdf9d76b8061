// What a PC colour number (0-15) looks like on a terminal, written out independently of the
// library: its ANSI colour index, and its RGB value (0xRRGGBB) in the VGA text palette, for
// direct-colour terminals, pictures and the checks of both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace reference {

inline constexpr std::array<std::uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The PC colour of an RGB value of the palette, or -1 for any other value.
constexpr int vga_colour_of(std::uint32_t rgb) {
  for (std::size_t k = 0; k < vga_palette.size(); ++k) {
    if (vga_palette[k] == rgb) return static_cast<int>(k);
  }
  return -1;
}

// PC colour number to ANSI index and back: bits 0 (blue) and 2 (red) swap places.
constexpr int pc_to_ansi(int pc_colour) {
  return (pc_colour & 0x0A) | (pc_colour & 1) << 2 | (pc_colour & 4) >> 2;
}
constexpr int ansi_to_pc(int ansi_index) {
  return pc_to_ansi(ansi_index);  // the swap is its own inverse
}

}  // namespace reference
