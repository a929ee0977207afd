#pragma once

#include "draw/display_list.h"

#include <cstdint>
#include <span>
#include <vector>

namespace render {

// Pixels of a rendered region: premultiplied RGBA, 8 bits a channel, rows top to bottom.
struct PixelBuffer {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Any thread, several at once. Renders the region (x, y, width, height) of the device-pixel canvas
// on which the list is drawn at `scale` device pixels per logical pixel. Only the commands whose
// bounds meet the region are replayed; a layer outside it is skipped with all its content. The
// bounds are taken from `cached_bounds` (one per command, in order) when it is not empty, else
// computed here. Pixels nothing paints stay all zero.
PixelBuffer render_display_list(const draw::DisplayList& commands, std::uint32_t x, std::uint32_t y,
                                std::uint16_t width, std::uint16_t height, double scale,
                                std::span<const draw::Rect> cached_bounds = {});

// What a caller's region holds when it is handed to the rasteriser.
enum class RegionStart : std::uint8_t {
    Zeroed, // every byte zero
    Any,    // anything: the rasteriser clears it, unless a command paints all of it opaquely anyway
};

// Any thread. The same rendering into caller memory in the rasteriser's own pixel format: 32 bits a
// pixel holding premultiplied ARGB in native byte order (B, G, R, A on little-endian machines).
// `pixels` points at the region's top-left pixel and rows are `stride` bytes apart (a multiple of
// 4). Either way of starting gives the same pixels; with RegionStart::Any the caller need not clear
// the region, and a region a command paints over whole is not cleared at all.
void render_display_list_argb32(const draw::DisplayList& commands, std::uint32_t x, std::uint32_t y,
                                std::uint16_t width, std::uint16_t height, double scale,
                                std::span<const draw::Rect> cached_bounds, std::uint8_t* pixels, int stride,
                                RegionStart start = RegionStart::Zeroed);

// Any thread. The same as render_display_list_argb32 (the region zero-filled) with every command
// painted by the vector rasteriser itself, nothing written straight into the pixels: the reference
// those direct paths are held to, pixel for pixel, in a render of the whole canvas.
void render_through_vector_rasteriser(const draw::DisplayList& commands, std::uint32_t x, std::uint32_t y,
                                      std::uint16_t width, std::uint16_t height, double scale,
                                      std::span<const draw::Rect> cached_bounds, std::uint8_t* pixels,
                                      int stride);

// Any thread. Which commands a render of the region replays, one flag per command: a command is
// replayed when its bounds meet the region (touching counts), a layer that does not is skipped
// with its content and its matching PopLayer, and any other PopLayer is always replayed.
std::vector<bool> commands_to_replay(const draw::DisplayList& commands, std::uint32_t x, std::uint32_t y,
                                     std::uint16_t width, std::uint16_t height, double scale,
                                     std::span<const draw::Rect> cached_bounds = {});

// Any thread. Swaps the first and third byte of every pixel, turning RGBA into BGRA and back.
void swap_red_blue(std::span<std::uint8_t> pixels);

} // namespace render
