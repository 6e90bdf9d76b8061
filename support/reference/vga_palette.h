// The VGA text palette as RGB values (0xRRGGBB) in PC colour order: what a PC colour number
// looks like, for direct-colour terminals, pictures and the checks of both.
#pragma once

#include <array>
#include <cstdint>

namespace reference {

inline constexpr std::array<std::uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace reference
