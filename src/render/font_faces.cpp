#include "render/font_faces.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <vector>

namespace render {
namespace {

// What a face needs alive for as long as the rasteriser may use it: its own FreeType library (so
// no library is shared between threads), the face, and the font bytes the face reads from.
struct FaceOwner {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    draw::SharedFontData data;

    ~FaceOwner() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

const cairo_user_data_key_t OWNER_KEY{};

void destroy_owner(void* owner) {
    delete static_cast<FaceOwner*>(owner);
}

cairo_font_face_t* load_face(const draw::FontRef& font) {
    auto owner = new FaceOwner;
    owner->data = font.data;
    if (FT_Init_FreeType(&owner->library) != 0 ||
        FT_New_Memory_Face(owner->library, font.data->bytes.data(), FT_Long(font.data->bytes.size()),
                           FT_Long(font.face_index), &owner->face) != 0) {
        delete owner;
        return nullptr;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(owner->face, FT_LOAD_NO_HINTING);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face, &OWNER_KEY, owner, destroy_owner) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        delete owner;
        return nullptr;
    }
    return face;
}

struct Entry {
    std::uint64_t font_id;
    std::uint32_t face_index;
    draw::SharedFontData data; // keeps the id from being reused while the entry lives
    cairo_font_face_t* face;
};

struct FaceCache {
    std::mutex mutex;
    std::vector<Entry> entries;
};

// Never destroyed: a video frame worker may still be drawing while the process exits.
FaceCache& cache() {
    static FaceCache* const instance = new FaceCache;
    return *instance;
}

} // namespace

cairo_font_face_t* acquire_font_face(const draw::FontRef& font) {
    if (!font.data || font.data->bytes.empty())
        return nullptr;
    FaceCache& c = cache();
    std::lock_guard lock(c.mutex);
    for (const Entry& e : c.entries) {
        if (e.font_id == font.data->id && e.face_index == font.face_index)
            return cairo_font_face_reference(e.face);
    }
    // Fonts that only this cache still holds can no longer appear in a display list: release them
    // before adding one, so the cache follows the fonts in use.
    // The entry and the face's owner hold two references; any more belong to display lists.
    std::erase_if(c.entries, [](Entry& e) {
        if (e.data.use_count() > 2)
            return false;
        cairo_font_face_destroy(e.face);
        return true;
    });
    cairo_font_face_t* face = load_face(font);
    if (!face)
        return nullptr;
    c.entries.push_back({font.data->id, font.face_index, font.data, face});
    return cairo_font_face_reference(face);
}

} // namespace render
