/*
 * Loads font faces with HarfBuzz and picks one that can show a given character. Both the embedded
 * font and the system fonts are built by make_face, which reads the metrics and wraps the bytes
 * for drawing. System faces come from a fontconfig search that is run once per character, under a
 * lock, with its answers kept beside the faces it loaded. The pointers handed out stay valid until
 * the process ends, so callers may store and compare them.
 */
#include "text/faces.h"

#include "base/panic.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace text {
namespace {

// Gives back one blob reference when the last shared owner of the bytes goes; the cast is needed
// because the owner is held as a pointer to const void.
struct BlobRelease {
    void operator()(const void* blob) const {
        hb_blob_destroy(static_cast<hb_blob_t*>(const_cast<void*>(blob)));
    }
};

// A face over the blob's bytes, or null when the bytes hold no usable face at that index.
std::unique_ptr<Face> make_face(hb_blob_t* blob, unsigned index, bool keep_blob) {
    hb_face_t* hb_face = hb_face_create(blob, index);
    // HarfBuzz returns an empty face rather than null for bytes it cannot read, so a glyph count
    // of zero is the sign of failure.
    if (hb_face_get_glyph_count(hb_face) == 0) {
        hb_face_destroy(hb_face);
        return nullptr;
    }
    auto face = std::make_unique<Face>();
    face->units_per_em = hb_face_get_upem(hb_face);
    face->hb = hb_font_create(hb_face);
    // The font holds its own reference to the face, so the local one can be dropped here.
    hb_face_destroy(hb_face);
    hb_font_make_immutable(face->hb);

    // A new font's scale equals its units per em, so these metrics arrive in font units. The
    // fallback variant supplies a value even when the font lacks the metric.
    hb_position_t value = 0;
    hb_ot_metrics_get_position_with_fallback(face->hb, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &value);
    face->ascender = value;
    hb_ot_metrics_get_position_with_fallback(face->hb, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &value);
    face->descender = value;
    hb_ot_metrics_get_position_with_fallback(face->hb, HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, &value);
    face->line_gap = value;

    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    std::shared_ptr<const void> owner;
    // A kept blob gets a reference of its own, because the caller drops the one it passed in. The
    // embedded bytes are part of the program and need no owner.
    if (keep_blob)
        owner = std::shared_ptr<const void>(hb_blob_reference(blob), BlobRelease{});
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    face->font = {draw::make_font_data({bytes, length}, std::move(owner)), index};
    return face;
}

// The system fonts in use, by file and index, and the answers already given per character.
class SystemFaces {
  public:
    const Face* face_for(char32_t c) {
        // The lock is held through the search as well, because the search changes the fontconfig
        // flags and the face map.
        std::lock_guard lock(m_mutex);
        if (auto it = m_answers.find(c); it != m_answers.end())
            return it->second;
        const Face* face = search(c);
        // Null is stored too, so a character that no font covers costs one search and not one per
        // layout.
        m_answers.emplace(c, face);
        return face;
    }

  private:
    const Face* search(char32_t c) {
        if (!m_fontconfig_ready) {
            // A failed start of fontconfig is remembered, and later searches return null without
            // trying again.
            if (m_fontconfig_failed || !FcInit()) {
                m_fontconfig_failed = true;
                return nullptr;
            }
            m_fontconfig_ready = true;
        }
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, FcChar32(c));
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // The pattern only ranks the fonts, and the list is not trimmed, so the loop must check
        // each candidate for the character itself.
        FcFontSet* candidates = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        const Face* found = nullptr;
        for (int i = 0; candidates && i < candidates->nfont && !found; ++i) {
            FcPattern* font = candidates->fonts[i];
            FcCharSet* charset = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            FcBool scalable = FcFalse;
            // A font that does not say whether it is scalable is accepted; only an explicit no
            // rules it out.
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
                !FcCharSetHasChar(charset, FcChar32(c)) ||
                FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
                (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable))
                continue;
            // The index stays 0 when the pattern has none. A value of 0x20001 is masked to face 1.
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            // The upper bits of the index name an instance of a variable font; the face is below.
            const Face* face = load(reinterpret_cast<const char*>(file), unsigned(index) & 0xFFFFu);
            if (face && face->has_glyph(c))
                found = face;
        }
        // The file names read in the loop belong to this set, so it must outlive the loop; load
        // has made its own copy of each name.
        if (candidates)
            FcFontSetDestroy(candidates);
        FcCharSetDestroy(wanted);
        FcPatternDestroy(pattern);
        return found;
    }

    // Failed loads are stored as null, so a bad file is not opened again. The map owns the faces
    // through pointers, which keeps their addresses steady as it grows and lets m_answers refer to
    // them.
    const Face* load(const std::string& file, unsigned index) {
        auto key = std::make_pair(file, index);
        if (auto it = m_faces.find(key); it != m_faces.end())
            return it->second.get();
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
        std::unique_ptr<Face> face = blob ? make_face(blob, index, true) : nullptr;
        if (blob)
            hb_blob_destroy(blob);
        return m_faces.emplace(std::move(key), std::move(face)).first->second.get();
    }

    std::mutex m_mutex;
    bool m_fontconfig_ready = false;
    bool m_fontconfig_failed = false;
    std::map<std::pair<std::string, unsigned>, std::unique_ptr<Face>> m_faces;
    std::unordered_map<char32_t, const Face*> m_answers;
};

} // namespace

bool Face::has_glyph(char32_t c) const {
    hb_codepoint_t glyph = 0;
    // Glyph 0 is the font's missing-glyph box, so it does not count as having the character.
    return hb_font_get_nominal_glyph(hb, hb_codepoint_t(c), &glyph) && glyph != 0;
}

// Both face stores live until the process ends and are never destroyed, so a thread still drawing
// while the process exits never sees a face go away.
const Face& embedded_face() {
    static const Face* const face = [] {
        const std::span<const std::uint8_t> bytes = embedded_font_bytes();
        // The blob points at the embedded bytes without copying them.
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        std::unique_ptr<Face> made = make_face(blob, 0, false);
        hb_blob_destroy(blob);
        if (!made)
            base::panic("the embedded font does not load");
        return made.release();
    }();
    return *face;
}

const Face* system_face_for(char32_t c) {
    static SystemFaces* const faces = new SystemFaces;
    return faces->face_for(c);
}

} // namespace text
