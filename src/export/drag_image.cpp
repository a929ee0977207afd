/*
 * Builds a drag image in memory, four bytes per pixel: an opaque grey rectangle, 20 pixels wide
 * and 28 high, on a fully transparent square.
 */
#include "export/drag_image.h"

namespace exporting {

std::vector<std::uint8_t> drag_image_rgba() {
    std::vector<std::uint8_t> pixels(std::size_t(DRAG_IMAGE_SIZE * DRAG_IMAGE_SIZE * 4), 0);
    for (int row = 2; row <= 29; ++row) {
        for (int column = 6; column <= 25; ++column) {
            std::uint8_t* pixel = &pixels[std::size_t((row * DRAG_IMAGE_SIZE + column) * 4)];
            pixel[0] = pixel[1] = pixel[2] = 168;
            pixel[3] = 255;
        }
    }
    return pixels;
}

} // namespace exporting
