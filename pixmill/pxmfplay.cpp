// The metafile record player's state, mapping and drawing (pxmfplay.h).
#include "pixmill/pxmfplay.h"
#include "pixmill/pxalloc.h"
#include "pixmill/pxmfpaint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace px::mf {

namespace {

// SaveDC keeps at most this many states; further saves are ignored.
constexpr size_t kMaxSavedStates = 4096;

using paint::BoundsOf;

}  // namespace

// A NaN is the only value unequal to itself, so it maps to 0. Infinities and anything beyond the
// coordinate range clamp to ±kMaxCoord before the cast, so the cast only sees values inside that
// range. For example, 2.5 gives 3 and -2.5 gives -2.
int ToPixel(double v) {
    if (!(v == v)) return 0;
    if (v >= gdi::kMaxCoord) return gdi::kMaxCoord;
    if (v <= -gdi::kMaxCoord) return -gdi::kMaxCoord;
    // The nearest pixel, halves up, as the platform rounds device coordinates.
    return static_cast<int>(std::floor(v + 0.5));
}

// Composes two mappings, this one first and then b. A point maps as (x m11 + y m21 + dx, x m12 + y
// m22 + dy), so b is applied to this mapping's offset as well. For example, a scale of 2 then a
// shift of 5 gives m11 2 and dx 5, and x 1 maps to 7. In the other order dx would be 10, so
// callers must keep the order.
Xform Xform::Then(const Xform& b) const {
    Xform r;
    r.m11 = m11 * b.m11 + m12 * b.m21;
    r.m12 = m11 * b.m12 + m12 * b.m22;
    r.m21 = m21 * b.m11 + m22 * b.m21;
    r.m22 = m21 * b.m12 + m22 * b.m22;
    r.dx = dx * b.m11 + dy * b.m21 + b.dx;
    r.dy = dx * b.m12 + dy * b.m22 + b.dy;
    return r;
}

// All six entries must be finite. UpdateTransform and the world-transform setters refuse any
// mapping with an infinite or NaN entry.
bool Xform::IsFinite() const {
    return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22) && std::isfinite(dx) &&
           std::isfinite(dy);
}

// The record mapping starts from the setup's window and viewport, and the work DC is made
// compatible with the destination for Paint's work bitmap. The work budget grows with the raster's
// pixels and the file's bytes. Negative sizes count as 0.
Player::Player(CDC& dc, int width, int height, const PlaySetup& setup)
    : m_dc(dc), m_width(width), m_height(height), m_setup(setup) {
    m_state.mapMode = setup.mapMode;
    m_state.windowOrgX = setup.windowOrgX;
    m_state.windowOrgY = setup.windowOrgY;
    m_state.windowExtX = setup.windowExtX;
    m_state.windowExtY = setup.windowExtY;
    m_state.viewportOrgX = setup.viewportOrgX;
    m_state.viewportOrgY = setup.viewportOrgY;
    m_state.viewportExtX = setup.viewportExtX;
    m_state.viewportExtY = setup.viewportExtY;
    m_clipDc.CreateCompatibleDC(&dc);
    // Its result is not checked here, so a setup whose mapping is not finite leaves m_toRaster as
    // it was.
    UpdateTransform();
    m_budget = SizeAdd(SizeAdd(SizeMul(kWorkPerPixel, uint64_t(std::max(width, 0)), uint64_t(std::max(height, 0))),
                               SizeMul(kWorkPerByte, setup.fileBytes)),
                       kWorkBase);
}

// Every charge fails once an error is set. Comparing units with the remainder, not m_work + units,
// keeps a huge charge from wrapping the sum. An overrun uses up the whole budget and reports the
// setup's refusal code.
bool Player::Charge(uint64_t units) {
    if (m_error != ErrorCode::None) return false;
    if (units > m_budget - m_work) {
        // With the remainder now 0, any later nonzero charge fails as well.
        m_work = m_budget;
        Fail(m_setup.refusal);
        return false;
    }
    m_work += units;
    return true;
}

Player::~Player() = default;

// ---- mapping ----------------------------------------------------------------------------------------------

Xform Player::FrameToRaster() const {
    // Maps the setup's frame onto the raster's 0..width and 0..height. For example, a frame from x
    // 100 to 300 on a raster 400 wide gives m11 2 and dx -200, so 100 maps to 0 and 300 to 400. A
    // frame of zero width gives a scale that is not finite, which UpdateTransform refuses.
    Xform raster;
    raster.m11 = m_width / (m_setup.frameRight - m_setup.frameLeft);
    raster.m22 = m_height / (m_setup.frameBottom - m_setup.frameTop);
    raster.dx = -m_setup.frameLeft * raster.m11;
    raster.dy = -m_setup.frameTop * raster.m22;
    return raster;
}

// The page step maps window space onto viewport space: (logical - windowOrg) x viewportExt /
// windowExt + viewportOrg. For example, windowOrg 10, windowExt 100, viewportExt 50 and
// viewportOrg 0 give m11 0.5 and dx -5, so logical 10 lands on 0. A window extent of 0 makes the
// mapping not finite. On false, m_toRaster keeps the last good mapping.
bool Player::UpdateTransform() {
    const DcState& s = m_state;
    Xform page;
    page.m11 = s.viewportExtX / s.windowExtX;
    page.m22 = s.viewportExtY / s.windowExtY;
    page.dx = s.viewportOrgX - s.windowOrgX * page.m11;
    page.dy = s.viewportOrgY - s.windowOrgY * page.m22;
    // The world transform applies first, then the page mapping, then the frame-to-raster scale.
    const Xform all = s.world.Then(page).Then(FrameToRaster());
    // Each factor is finite, their product need not be: such a mapping is refused.
    if (!all.IsFinite()) return false;
    m_toRaster = all;
    return true;
}

// Applies a change to the state as one step. If the new mapping is not finite, the whole state
// goes back, the map mode included, so a bad record changes nothing.
template <class Change>
void Player::Remap(Change change) {
    const DcState before = m_state;
    change(m_state);
    if (!UpdateTransform()) m_state = before;
}

// The fixed modes size the window in logical units from the reference device's millimetres and the
// viewport in its pixels. For example, on a reference of 200 x 150 mm and 2000 x 1500 pixels, the
// 0.1 mm mode gives a window of 2000 x 1500 and a viewport of 2000 x -1500. An unknown mode is
// ignored.
void Player::SetMapMode(int mode) {
    const ReferenceDevice& ref = m_setup.reference;
    // Logical units per millimetre of the fixed modes.
    double perMm = 0;
    switch (mode) {
        case kMmText:
        case kMmAnisotropic: break;            // keeps the extents it finds
        case kMmLoMetric: perMm = 10; break;
        case kMmHiMetric: perMm = 100; break;
        case kMmLoEnglish: perMm = 100 / 25.4; break;
        case kMmHiEnglish: perMm = 1000 / 25.4; break;
        case kMmTwips: perMm = 1440 / 25.4; break;
        case kMmIsotropic: perMm = 10; break;  // starts from the extents of MM_LOMETRIC
        default: return;
    }
    Remap([&](DcState& s) {
        // The text mode maps one logical unit onto one page unit on both axes.
        if (mode == kMmText) s.windowExtX = s.windowExtY = s.viewportExtX = s.viewportExtY = 1;
        if (perMm > 0) {
            s.windowExtX = ref.millimetresX * perMm;
            s.windowExtY = ref.millimetresY * perMm;
            s.viewportExtX = ref.pixelsX;
            s.viewportExtY = -ref.pixelsY;  // y up
        }
        s.mapMode = mode;
    });
}

namespace {

// MM_ISOTROPIC: one scale for both axes, the larger viewport extent shrunk to it.
void MakeIsotropic(DcState& s) {
    // Both axes get the smaller of the two scales, and the sign of the shrunk extent is kept. For
    // example, window 100 x 100 and viewport 400 x -200 give sx 4 and sy 2, so viewportExtX
    // becomes 200. Equal scales change nothing.
    const double sx = std::fabs(s.viewportExtX / s.windowExtX), sy = std::fabs(s.viewportExtY / s.windowExtY);
    if (sx < sy) s.viewportExtY = std::copysign(sx * std::fabs(s.windowExtY), s.viewportExtY);
    else if (sy < sx) s.viewportExtX = std::copysign(sy * std::fabs(s.windowExtX), s.viewportExtX);
}

}  // namespace

// Goes through Remap, so an origin that makes the mapping not finite leaves the state as it was.
void Player::SetWindowOrg(double x, double y) {
    Remap([&](DcState& s) {
        s.windowOrgX = x;
        s.windowOrgY = y;
    });
}

void Player::SetViewportOrg(double x, double y) {
    Remap([&](DcState& s) {
        s.viewportOrgX = x;
        s.viewportOrgY = y;
    });
}

// Extents count only in the two scalable modes. A zero extent is ignored because it would divide
// by zero in UpdateTransform. In the isotropic mode the viewport is shrunk to keep one scale.
void Player::SetWindowExt(double x, double y) {
    if ((m_state.mapMode != kMmIsotropic && m_state.mapMode != kMmAnisotropic) || x == 0 || y == 0) return;
    Remap([&](DcState& s) {
        s.windowExtX = x;
        s.windowExtY = y;
        if (s.mapMode == kMmIsotropic) MakeIsotropic(s);
    });
}

// Follows the same rules as SetWindowExt.
void Player::SetViewportExt(double x, double y) {
    if ((m_state.mapMode != kMmIsotropic && m_state.mapMode != kMmAnisotropic) || x == 0 || y == 0) return;
    Remap([&](DcState& s) {
        s.viewportExtX = x;
        s.viewportExtY = y;
        if (s.mapMode == kMmIsotropic) MakeIsotropic(s);
    });
}

// A matrix that is not finite is ignored before Remap, and Remap refuses one whose product with
// the page and frame is not finite.
void Player::SetWorldTransform(const Xform& xf) {
    if (!xf.IsFinite()) return;
    Remap([&](DcState& s) { s.world = xf; });
}

void Player::ModifyWorldTransform(const Xform& xf, DWORD mode) {
    // Mode 1 resets to identity and does not read xf, so only the other modes check it. Values
    // outside 1 to 4 are ignored.
    if (mode < 1 || mode > 4 || (mode != 1 && !xf.IsFinite())) return;
    Remap([&](DcState& s) {
        switch (mode) {
            case 1: s.world = Xform(); break;
            // Mode 2 applies xf before the current world transform, and mode 3 applies it after;
            // the last case is mode 4, which replaces the world transform.
            case 2: s.world = xf.Then(s.world); break;
            case 3: s.world = s.world.Then(xf); break;
            default: s.world = xf; break;
        }
    });
}

void Player::SetBkMode(int mode) {
    // Other values leave the mode as it is.
    if (mode == TRANSPARENT || mode == OPAQUE) m_state.bkMode = mode;
}

void Player::SetPolyFillMode(int mode) {
    if (mode == ALTERNATE || mode == WINDING) m_state.polyFillMode = mode;
}

// Saves past the cap are dropped, so a restore counts only the saves that were kept.
void Player::SaveDC() {
    if (m_saved.size() < kMaxSavedStates) m_saved.push_back(m_state);
}

// A negative n counts back from the latest save, and a positive n is a 1-based position. For
// example, with 3 saves, n -1 restores m_saved[2] and n 1 restores m_saved[0]; either way the
// restored save and all saves after it are dropped. Negating through int64_t keeps INT_MIN from
// overflowing. n 0 or a count past the saves is ignored.
void Player::RestoreDC(int n) {
    size_t keep;
    if (n < 0 && static_cast<size_t>(-static_cast<int64_t>(n)) <= m_saved.size()) keep = m_saved.size() + n;
    else if (n > 0 && static_cast<size_t>(n) <= m_saved.size()) keep = static_cast<size_t>(n) - 1;
    else return;
    m_state = m_saved[keep];
    m_saved.resize(keep);
    UpdateTransform();  // the mapping a save kept was a finite one
}

void Player::SetRop2(int rop2) {
    // Values outside kR2Black to kR2White leave the operation as it is.
    if (rop2 >= kR2Black && rop2 <= kR2White) m_state.rop2 = rop2;
}

void Player::SetStretchBltMode(int mode) {
    // Only modes 1 to 4 are taken.
    if (mode >= 1 && mode <= 4) m_state.stretchMode = mode;
}

// Only the frame's scale applies here, not the world or page mapping, and no offset is added. For
// example, with m11 2, x 3 gives pixel 6.
void Player::SetBrushOrg(double x, double y) {
    // Pixels of the raster, as far from its corner as the point is from the picture's in its units.
    const Xform raster = FrameToRaster();
    m_state.brushOrg = POINT{ToPixel(x * raster.m11), ToPixel(y * raster.m22)};
}

void Player::SetArcDirection(int direction) {
    // Any other direction leaves the current one.
    if (direction == kAdCounterClockwise || direction == kAdClockwise) m_state.arcDirection = direction;
}

namespace {

// ext x num / den in whole numbers, truncated; false when it cannot be taken (den 0, a result of 0 or
// out of range). An extent from the header's millimetres can be far beyond 32 bits, and the product
// with a 32-bit numerator beyond 64: it is taken in 128 bits.
bool ScaleExtent(double& ext, int num, int den) {
    // The negated test also rejects NaN. Below 2^62, the product with a 32-bit numerator stays
    // below 2^93, which fits in 128 bits. The extent is truncated before the product and the
    // quotient is truncated toward zero. For example, ext 1000 x 3 / 7 gives 428, and ext 1.9
    // becomes 1 first.
    if (den == 0 || !(std::fabs(ext) < 0x1p62)) return false;
    const __int128 v = static_cast<__int128>(static_cast<int64_t>(ext)) * num / den;
    if (v == 0 || v > INT32_MAX || v < INT32_MIN) return false;
    ext = static_cast<double>(static_cast<int64_t>(v));
    return true;
}

}  // namespace

// The scaled extents go through SetWindowExt, which checks the mode again and keeps the isotropic
// rule. If either axis cannot be scaled, both extents stay as they were.
void Player::ScaleWindowExt(int xNum, int xDen, int yNum, int yDen) {
    if (m_state.mapMode != kMmIsotropic && m_state.mapMode != kMmAnisotropic) return;
    double x = m_state.windowExtX, y = m_state.windowExtY;
    if (!ScaleExtent(x, xNum, xDen) || !ScaleExtent(y, yNum, yDen)) return;
    SetWindowExt(x, y);
}

// Follows the same rules as ScaleWindowExt, for the viewport.
void Player::ScaleViewportExt(int xNum, int xDen, int yNum, int yDen) {
    if (m_state.mapMode != kMmIsotropic && m_state.mapMode != kMmAnisotropic) return;
    double x = m_state.viewportExtX, y = m_state.viewportExtY;
    if (!ScaleExtent(x, xNum, xDen) || !ScaleExtent(y, yNum, yDen)) return;
    SetViewportExt(x, y);
}

// The new origin is checked by Remap like any other.
void Player::OffsetWindowOrg(double dx, double dy) { SetWindowOrg(m_state.windowOrgX + dx, m_state.windowOrgY + dy); }

void Player::OffsetViewportOrg(double dx, double dy) {
    SetViewportOrg(m_state.viewportOrgX + dx, m_state.viewportOrgY + dy);
}

// ---- objects ------------------------------------------------------------------------------------------------

const Object* Player::ObjectAt(size_t slot, Object::Kind kind) const {
    // Asking for Kind::Empty matches any kind that is present. A slot past the table or an empty
    // slot gives nullptr.
    if (slot >= m_objects.size() || m_objects[slot].kind == Object::Kind::Empty) return nullptr;
    return kind == Object::Kind::Empty || m_objects[slot].kind == kind ? &m_objects[slot] : nullptr;
}

// Slots at or past the setup's objectSlots are refused. The table grows only on demand, and each
// new slot is charged. For example, a table of 3 asked for slot 9 is charged for 7 new slots.
Object* Player::SlotToFill(size_t slot) {
    if (slot >= m_setup.objectSlots) return nullptr;
    if (slot >= m_objects.size()) {
        // The table grows as far as the slots the file fills: a header's count claims nothing.
        if (!Charge(kSlotWork * (slot + 1 - m_objects.size()))) return nullptr;
        m_objects.resize(slot + 1);
    }
    return &m_objects[slot];
}

// The scan may end at m_objects.size(), meaning a new slot past the table. The steps are charged,
// but the result is not checked. When every slot up to objectSlots is full, the result is
// objectSlots itself, which SlotToFill refuses.
size_t Player::FreeSlot() {
    // Every slot below m_firstFree holds an object: the search starts there.
    size_t i = m_firstFree;
    while (i < m_objects.size() && m_objects[i].kind != Object::Kind::Empty) ++i;
    Charge(i - m_firstFree);
    m_firstFree = i;
    return std::min(i, m_setup.objectSlots);
}

void Player::CreateObject(size_t slot, const Object& object) {
    Object* o = SlotToFill(slot);
    if (!o) return;
    *o = object;
    // Filling a slot with an empty object lowers m_firstFree, so FreeSlot's search does not skip
    // it.
    if (object.kind == Object::Kind::Empty) m_firstFree = std::min(m_firstFree, slot);
}

// The pen, brush and font are copied into the state, so they stay in use if their slot is later
// deleted. Selecting a region replaces the clip with its rectangles mapped through the current
// transform. Other kinds are ignored.
void Player::SelectObject(size_t slot) {
    const Object* found = ObjectAt(slot);
    if (!found) return;
    const Object& o = *found;
    switch (o.kind) {
        case Object::Kind::Pen: m_state.pen = o.pen; break;
        case Object::Kind::Brush: m_state.brush = o.brush; break;
        case Object::Kind::Font:
            m_state.font = o.font;
            m_state.defaultFont = false;
            break;
        case Object::Kind::Region: CombineClip(MaskOfRects(o.rects, m_toRaster), kRgnCopy); break;
        default: break;
    }
}

void Player::SelectStockObject(DWORD index) {
    // Indices 0 to 4 select solid brushes from white through three greys to black. Index 5 selects
    // a null brush. Index 6 selects a white pen, 7 and 19 a black pen, and 8 a null pen. Indices
    // 10 to 17 except 15 return to the default font, and 18 selects a white brush. Other indices
    // change nothing.
    static const BYTE greys[] = {255, 192, 128, 64, 0};
    if (index <= 4) {
        m_state.brush = BrushInfo{kBsSolid, RGB(greys[index], greys[index], greys[index]), nullptr};
    } else if (index == 5) {
        m_state.brush = BrushInfo{kBsNull, 0, nullptr};
    } else if (index == 6 || index == 7 || index == 19) {
        m_state.pen = PenInfo{0, 0, index == 6 ? RGB(255, 255, 255) : 0};
    } else if (index == 8) {
        m_state.pen = PenInfo{kPsNull, 0, 0};
    } else if (index >= 10 && index <= 17 && index != 15) {
        m_state.defaultFont = true;
    } else if (index == 18) {
        m_state.brush = BrushInfo{kBsSolid, RGB(255, 255, 255), nullptr};
    }
}

// Only the slot empties; state already selected from it is unchanged.
void Player::DeleteObject(size_t slot) {
    if (slot >= m_objects.size()) return;
    m_objects[slot] = Object();
    m_firstFree = std::min(m_firstFree, slot);
}

namespace {

std::shared_ptr<CPalette> LayerPalette(const std::vector<PALETTEENTRY>& entries) {
    // The entry count must fit the palette header's 16-bit field, and an empty list gives no
    // palette. The block is the 4-byte header followed by 4 bytes per entry.
    if (entries.empty() || entries.size() > 65535) return nullptr;
    std::vector<BYTE> block(4 + 4 * entries.size());
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(entries.size());
    std::memcpy(lp->palPalEntry, entries.data(), 4 * entries.size());
    auto pal = std::make_shared<CPalette>();
    // A palette the layer refuses gives nullptr rather than a half-made object.
    if (!pal->CreatePalette(lp)) return nullptr;
    return pal;
}

}  // namespace

// Each entry is charged. The object is still stored when LayerPalette fails, with a null layer
// palette that selects as none.
void Player::CreatePalette(size_t slot, const std::vector<PALETTEENTRY>& entries) {
    Object* to = SlotToFill(slot);
    if (!to || !Charge(entries.size())) return;
    Object o;
    o.kind = Object::Kind::Palette;
    o.palette = entries;
    o.layerPalette = LayerPalette(entries);
    *to = std::move(o);
}

void Player::SetPaletteEntries(size_t slot, size_t start, const std::vector<PALETTEENTRY>& entries) {
    // SIZE_MAX stands for the palette selected now.
    if (slot == SIZE_MAX) slot = m_state.paletteSlot;
    if (!ObjectAt(slot, Object::Kind::Palette)) return;
    Object& o = m_objects[slot];
    if (!Charge(o.palette.size())) return;  // the layer's palette is made again from all the entries
    // The bound is written as i < size - start, after checking start < size, so start + i cannot
    // overflow. For example, a palette of 16 with start 14 and 5 entries writes 2. Entries past
    // the end are dropped.
    for (size_t i = 0; i < entries.size() && start < o.palette.size() && i < o.palette.size() - start; ++i)
        o.palette[start + i] = entries[i];
    o.layerPalette = LayerPalette(o.palette);
    // The state holds its own pointer to the layer palette, so it is refreshed when the selected
    // palette changes.
    if (m_state.paletteSlot == slot) m_state.palette = o.layerPalette;
}

void Player::SelectPalette(size_t slot) {
    // SIZE_MAX deselects, and brush patterns then resolve against the default palette.
    if (slot == SIZE_MAX) {
        m_state.palette.reset();
        m_state.paletteSlot = SIZE_MAX;
        return;
    }
    const Object* o = ObjectAt(slot, Object::Kind::Palette);
    if (!o) return;
    m_state.palette = o->layerPalette;
    m_state.paletteSlot = slot;
}

const Rects* Player::RegionAt(size_t slot) const {
    const Object* o = ObjectAt(slot, Object::Kind::Region);
    return o ? &o->rects : nullptr;
}

// SIZE_MAX stands for the brush selected now. A slot that holds no brush gives false and leaves
// *brush untouched.
bool Player::BrushOf(size_t slot, BrushInfo* brush) const {
    if (slot == SIZE_MAX) {
        *brush = m_state.brush;
        return true;
    }
    const Object* o = ObjectAt(slot, Object::Kind::Brush);
    if (!o) return false;
    *brush = o->brush;
    return true;
}

// Hatch 0 to 5 gives an 8 x 8 tile. For example, with hatch 5, pixel (2, 2) lies on one diagonal
// and (2, 5) on the other, while (2, 3) is background. An unmarked hatch brush with a hatch past 5
// gives no pattern.
std::shared_ptr<const Pattern> Player::BrushPattern(const BrushInfo& brush) {
    if (brush.style == kBsHatched && brush.hatch <= 5) {
        // Lines one pixel wide every 8 pixels: horizontal, vertical, down to the right, up to the right,
        // both straight ones, both diagonals.
        auto p = std::make_shared<Pattern>();
        p->width = p->height = 8;
        p->pixels.resize(64);
        const uint32_t fg = gdi::ColorToPixel(brush.color & 0xFFFFFF);
        // With a transparent background, the gaps hold the undrawn marker, so Paint's pattern test
        // skips them and the destination shows through.
        const uint32_t bg = m_state.bkMode == OPAQUE ? gdi::ColorToPixel(m_state.bk) : paint::kUndrawn;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool h = y == 0, v = x == 0, fd = x == y, bd = x + y == 7;
                const bool on = brush.hatch == 0 ? h : brush.hatch == 1 ? v : brush.hatch == 2 ? fd
                              : brush.hatch == 3 ? bd : brush.hatch == 4 ? (h || v) : (fd || bd);
                p->pixels[static_cast<size_t>(y * 8 + x)] = on ? fg : bg;
            }
        }
        return p;
    }
    // A colour pattern that needs no resolving is shared as it is, and only a copy is charged per
    // pixel.
    if (brush.style != kBsPattern || !brush.pattern) return nullptr;
    // A pattern whose colours are resolved here is copied.
    if ((brush.pattern->paletteIndices || brush.pattern->monochrome) && !Charge(brush.pattern->pixels.size()))
        return nullptr;
    if (brush.pattern->paletteIndices) {
        // Indices into the palette selected now, or the default one.
        const CPalette* pal = m_state.palette ? m_state.palette.get() : static_cast<const CPalette*>(GetStockObject(DEFAULT_PALETTE));
        const std::vector<PALETTEENTRY>& e = pal->Entries();
        auto p = std::make_shared<Pattern>(*brush.pattern);
        p->paletteIndices = false;
        for (uint32_t& v : p->pixels)
            v = v < e.size() ? (uint32_t{e[v].peRed} << 16) | (uint32_t{e[v].peGreen} << 8) | e[v].peBlue : 0;
        return p;
    }
    if (!brush.pattern->monochrome) return brush.pattern;
    // A monochrome pattern: 0 in the text colour, 1 in the background colour.
    auto p = std::make_shared<Pattern>(*brush.pattern);
    p->monochrome = false;
    const uint32_t fg = gdi::ColorToPixel(m_state.text), bg = gdi::ColorToPixel(m_state.bk);
    // Any nonzero bit takes the background colour.
    for (uint32_t& v : p->pixels) v = v ? bg : fg;
    return p;
}

// ---- painting -----------------------------------------------------------------------------------------------

bool Player::PaintBox(const Mask* clip, const Mask* extra, const RECT* bound, RECT& box) const {
    // The box is the raster intersected with each given mask's box and the bound. For example,
    // raster 0 to 100, a clip from 10 to 50 and a bound from 40 to 120 give 40 to 50. An empty
    // result means there is nothing to paint.
    box = RECT{0, 0, m_width, m_height};
    for (const Mask* m : {clip, extra}) {
        if (!m) continue;
        box.left = std::max<LONG>(box.left, m->left);
        box.top = std::max<LONG>(box.top, m->top);
        box.right = std::min<LONG>(box.right, m->right);
        box.bottom = std::min<LONG>(box.bottom, m->bottom);
    }
    if (bound) {
        box.left = std::max(box.left, bound->left);
        box.top = std::max(box.top, bound->top);
        box.right = std::min(box.right, bound->right);
        box.bottom = std::min(box.bottom, bound->bottom);
    }
    return box.left < box.right && box.top < box.bottom;
}

// A bitmap of the same size is reused across paints; any other size is made again. A select that
// returns nothing still counts when the work DC already holds this bitmap.
bool Player::WorkBitmap(int w, int h) {
    const gdi::Surface& s = m_clipBitmap.GetSurface();
    if (!m_clipBitmap.IsCreated() || s.Width() != w || s.Height() != h) {
        m_clipBitmap.DeleteObject();  // deselected from the work DC as it goes
        if (!m_clipBitmap.CreateCompatibleBitmap(&m_dc, w, h)) return false;
    }
    return m_clipDc.SelectObject(&m_clipBitmap) != nullptr || m_clipDc.GetCurrentBitmap() == &m_clipBitmap;
}

double Player::PenWidthPixels() const {
    if (m_state.pen.width <= 0) return 0;
    // The width is scaled by Length of the mapping's first row (m11, m12) alone, so under the
    // anisotropic mode the x scale sets it.
    const double w = m_state.pen.width * Length(m_toRaster.m11, m_toRaster.m12);
    // A transform of impossible numbers draws no width; a pen wider than the coordinate range covers all
    // of it at that width.
    return w == w ? std::min(w, double(gdi::kMaxCoord)) : 0;
}

std::vector<DPoint> Player::ToRaster(const std::vector<DPoint>& pts) const {
    std::vector<DPoint> out(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) out[i] = ToRaster(pts[i]);
    return out;
}

void Player::FillFigures(const std::vector<std::vector<DPoint>>& figures, int fillMode) {
    // A null or hidden brush fills nothing and charges nothing.
    if (BrushVisible()) FillWithBrush(figures, m_state.brush, fillMode);
}

void Player::FillWithBrush(const std::vector<std::vector<DPoint>>& figures, const BrushInfo& brush, int fillMode) {
    if (!Paints(brush)) return;
    const std::shared_ptr<const Pattern> pattern = BrushPattern(brush);
    FillRaster(figures, brush.color, fillMode, pattern.get());
}

void Player::FillRaster(const std::vector<std::vector<DPoint>>& figures, COLORREF color, int fillMode,
                        const Pattern* pattern) {
    // The box grows by a pixel each way to hold pixels that rounding puts on the polygon's rim. It
    // bounds both the charge and the work bitmap. The charge covers the edges' rows and the box's
    // area before any drawing.
    const RECT bound = BoundsOf(figures, 1);
    if (!Charge(paint::EdgeWork(figures, m_height) + paint::AreaOn(bound, m_width, m_height))) return;
    // The brush is made inside the draw, because Paint calls it on either the destination or the
    // work DC, with that DC's offset. With a pattern, the drawn pixels only mark coverage and
    // Paint takes the colours from the tile.
    Paint([&](CDC& dc, int dx, int dy) {
        CBrush brush(color);
        paint::FillPolygons(dc, figures, dx, dy, brush, fillMode);
    }, pattern, true, nullptr, &bound);
}

void Player::FillAndStroke(const std::vector<std::vector<DPoint>>& figures, const std::vector<bool>& closed) {
    // The fill goes first so that the outline lies over it.
    FillFigures(figures, m_state.polyFillMode);
    StrokeFigures(figures, closed);
}

// ---- paths ----------------------------------------------------------------------------------------------------

bool Player::AddToPath(std::vector<DPoint> raster, bool closed) {
    // Returns whether a path is recording, so that callers draw directly only when it is false. A
    // figure that is empty, would pass kMaxPathPoints, or cannot be charged is dropped, yet true
    // is still returned, so it is not drawn either.
    if (!m_path.recording) return false;
    if (m_path.points + raster.size() <= kMaxPathPoints && !raster.empty() && Charge(raster.size())) {
        m_path.points += raster.size();
        m_path.figures.push_back(std::move(raster));
        m_path.closed.push_back(closed);
    }
    return true;
}

void Player::ExtendPath(const std::vector<DPoint>& raster) {
    // With no figure yet, or a closed last one, a new open figure starts at the current point.
    // Past the point cap, the whole extension is dropped, not a part of it.
    if (m_path.figures.empty() || m_path.closed.back()) AddToPath({ToRaster(m_state.current)}, false);
    if (m_path.figures.empty() || m_path.points + raster.size() > kMaxPathPoints || !Charge(raster.size())) return;
    auto& f = m_path.figures.back();
    f.insert(f.end(), raster.begin(), raster.end());
    m_path.points += raster.size();
}

void Player::ClearPath() {
    m_path = Path();
}

void Player::BeginPath() {
    ClearPath();
    m_path.recording = true;
}

void Player::EndPath() {
    if (!m_path.recording) return;
    m_path.recording = false;
    m_path.ended = true;
}

void Player::CloseFigure() {
    // The next LineTo or PolylineTo starts a new figure, because ExtendPath sees a closed last
    // figure.
    if (m_path.recording && !m_path.closed.empty()) m_path.closed.back() = true;
}

void Player::FillPath() {
    // A widened path fills with WINDING whatever the state's mode. Calling this while still
    // recording fills nothing and discards the path.
    if (m_path.ended) FillFigures(m_path.figures, m_path.widened ? WINDING : m_state.polyFillMode);
    ClearPath();
}

void Player::StrokePath() {
    if (m_path.ended) StrokeFigures(m_path.figures, m_path.closed);
    ClearPath();
}

void Player::StrokeAndFillPath() {
    // Every figure counts as closed for the outline, whatever CloseFigure marked.
    if (m_path.ended) FillAndStroke(m_path.figures, std::vector<bool>(m_path.figures.size(), true));
    ClearPath();
}

// ---- shapes -----------------------------------------------------------------------------------------------------

void Player::MoveTo(DPoint p) {
    // While recording, each move starts a new figure of one point.
    m_state.current = p;
    if (m_path.recording) AddToPath({ToRaster(p)}, false);
}

void Player::LineTo(DPoint p) {
    if (m_path.recording) {
        ExtendPath({ToRaster(p)});
    } else {
        // The segment joins the raster points of the old and new current points, as an open
        // stroke.
        StrokeFigures({{ToRaster(m_state.current), ToRaster(p)}}, {false});
    }
    m_state.current = p;
}

void Player::Polyline(const std::vector<DPoint>& pts) {
    // Fewer than two points are ignored whether or not a path is recording.
    if (pts.size() < 2) return;
    std::vector<DPoint> r = ToRaster(pts);
    if (!AddToPath(r, false)) StrokeFigures({r}, {false});
}

void Player::PolylineTo(const std::vector<DPoint>& pts) {
    if (pts.empty()) return;
    std::vector<DPoint> r = ToRaster(pts);
    if (m_path.recording) {
        ExtendPath(r);
    } else {
        // Drawn directly, the stroke starts from the current point. In a path, ExtendPath joins
        // the figure instead.
        r.insert(r.begin(), ToRaster(m_state.current));
        StrokeFigures({r}, {false});
    }
    m_state.current = pts.back();
}

bool Player::BezierTo(std::vector<DPoint>& out, DPoint p0, DPoint p1, DPoint p2, DPoint p3, int depth) {
    // A segment that cannot show (its control points, which hold it, all beyond the raster grown by the
    // pen's width and a margin; or not numbers) stands as its end point.
    const double margin = PenWidthPixels() + 8;
    const double x0 = std::min({p0.x, p1.x, p2.x, p3.x}), x1 = std::max({p0.x, p1.x, p2.x, p3.x});
    const double y0 = std::min({p0.y, p1.y, p2.y, p3.y}), y1 = std::max({p0.y, p1.y, p2.y, p3.y});
    const bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
    if (!finite || x1 < -margin || y1 < -margin || x0 > m_width + margin || y0 > m_height + margin) {
        // Each call adds points after p0 and never p0 itself, so the caller seeds the first point.
        // False stops the whole curve where the point cap or budget ran out.
        if (out.size() >= kMaxPathPoints || !Charge(kPointWork)) return false;
        out.push_back(p3);
        return true;
    }
    // Even steps along the curve, more for a longer control polygon (in raster pixels): one every 4
    // pixels. A segment longer than 4096 pixels is halved, and so is one longer than 64 that leaves
    // the view, until its halves are that short or lie beyond the view: its points grow with its length
    // where it can show.
    const double len = Length(p1.x - p0.x, p1.y - p0.y) + Length(p2.x - p1.x, p2.y - p1.y) + Length(p3.x - p2.x, p3.y - p2.y);
    const bool inside = x0 >= -margin && y0 >= -margin && x1 <= m_width + margin && y1 <= m_height + margin;
    if ((len > 4096 || (len > 64 && !inside)) && depth < kMaxBezierHalvings) {
        auto mid = [](DPoint a, DPoint b) { return DPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
        // The midpoints of midpoints split the cubic at t = 1/2 into two cubics of the same curve.
        const DPoint q1 = mid(p0, p1), h = mid(p1, p2), r2 = mid(p2, p3), q2 = mid(q1, h), r1 = mid(h, r2), m = mid(q2, r1);
        return BezierTo(out, p0, q1, q2, m, depth + 1) && BezierTo(out, m, r1, r2, p3, depth + 1);
    }
    const double bounded = len < 4096 ? len : 4096;
    // For example, a control polygon 100 pixels long gives 26 points, and one 2 pixels long gives
    // the minimum of 2. After kMaxBezierHalvings a long segment gets at most 1024 points.
    const int n = std::clamp(static_cast<int>(bounded / 4) + 1, 2, 1024);
    if (out.size() + static_cast<size_t>(n) > kMaxPathPoints || !Charge(kPointWork * static_cast<uint64_t>(n))) return false;
    for (int k = 1; k <= n; ++k) {
        const double t = static_cast<double>(k) / n, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
    return true;
}

void Player::PolyBezier(const std::vector<DPoint>& pts, bool bTo) {
    std::vector<DPoint> ctrl = ToRaster(pts);
    // With bTo, the current point is the first control point and every following three points make
    // a segment.
    if (bTo) ctrl.insert(ctrl.begin(), ToRaster(m_state.current));
    if (ctrl.size() < 4) return;
    // The curve as far as the path's point cap lets it go.
    std::vector<DPoint> curve{ctrl[0]};
    for (size_t i = 0; i + 3 < ctrl.size(); i += 3)
        if (!BezierTo(curve, ctrl[i], ctrl[i + 1], ctrl[i + 2], ctrl[i + 3])) break;
    if (m_error != ErrorCode::None) return;
    // Only whole segments count. For example, 7 points with bTo give 8 control points and two
    // segments ending at ctrl[6], which is pts[5]; pts[6] is left over.
    if (bTo) m_state.current = pts[(ctrl.size() - 1) / 3 * 3 - 1];
    if (m_path.recording) {
        // In a path the curve continues the open figure, so its first point, already the figure's
        // end, is left out.
        if (bTo) ExtendPath(std::vector<DPoint>(curve.begin() + 1, curve.end()));
        else AddToPath(curve, false);
        return;
    }
    StrokeFigures({curve}, {false});
}

void Player::Polygon(const std::vector<DPoint>& pts) {
    if (pts.size() < 2) return;
    std::vector<DPoint> r = ToRaster(pts);
    // The figure is closed both in a path and when filled and stroked directly.
    if (!AddToPath(r, true)) FillAndStroke({r}, {true});
}

void Player::PolyPolygon(const std::vector<DPoint>& pts, const std::vector<size_t>& counts) {
    std::vector<std::vector<DPoint>> figures;
    size_t at = 0;
    for (size_t n : counts) {
        // The test is written as n > size - at so the sum cannot overflow. A count past the
        // remaining points stops the list there. For example, 10 points with counts 4, 4, 4 give
        // two figures.
        if (n > pts.size() - at) break;
        figures.push_back(ToRaster(std::vector<DPoint>(pts.begin() + at, pts.begin() + at + n)));
        at += n;
    }
    if (m_path.recording) {
        for (auto& f : figures) AddToPath(std::move(f), true);
        return;
    }
    // All figures fill in one call under the state's mode, so holes follow the alternate or
    // winding rule.
    FillAndStroke(figures, std::vector<bool>(figures.size(), true));
}

void Player::PolyPolyline(const std::vector<DPoint>& pts, const std::vector<size_t>& counts) {
    size_t at = 0;
    for (size_t n : counts) {
        if (n > pts.size() - at) break;
        // Each part goes through Polyline, so a part of fewer than two points is skipped and the
        // parts after it still draw.
        Polyline(std::vector<DPoint>(pts.begin() + at, pts.begin() + at + n));
        at += n;
    }
}

void Player::Rectangle(double left, double top, double right, double bottom) {
    std::vector<DPoint> corners = ToRaster({{left, top}, {right, top}, {right, bottom}, {left, bottom}});
    if (AddToPath(corners, true)) return;
    // Only a thin, solid pen on an unrotated mapping uses the layer's rectangle.
    if (AxisAligned() && PenWidthPixels() <= 1.5 && PenDashes(PenWidthPixels()).empty()) {
        // The layer's own rectangle, with its rule for the right and bottom edges.
        PaintLayerShape(false, corners[0], corners[2]);
        return;
    }
    FillAndStroke({corners}, {true});
}

// The corners are raster points, and the layer draws its own shape between them. The bound takes
// both corners grown by a pixel, and the area is charged once up front although up to two paints
// follow.
void Player::PaintLayerShape(bool bEllipse, DPoint a, DPoint b) {
    const COLORREF penColor = m_state.pen.color, brushColor = m_state.brush.color;
    bool pen = PenVisible(), brush = BrushVisible();
    const RECT bound = BoundsOf({{a, b}}, 1);
    if (!Charge(paint::AreaOn(bound, m_width, m_height))) return;
    const std::shared_ptr<const Pattern> pattern = brush ? BrushPattern(m_state.brush) : nullptr;
    if (pattern) {
        // The pattern fills first, without the pen (one pixel more of it lies under the outline), then
        // the pen draws the outline alone.
        Paint([&](CDC& dc, int dx, int dy) {
            CBrush br(brushColor);
            CGdiObject* oldPen = dc.SelectStockObject(NULL_PEN);
            CGdiObject* oldBrush = dc.SelectObject(&br);
            const int l = ToPixel(a.x) - dx, t = ToPixel(a.y) - dy, r = ToPixel(b.x) - dx, btm = ToPixel(b.y) - dy;
            if (bEllipse) dc.Ellipse(l, t, r, btm);
            else dc.Rectangle(l, t, r, btm);
            dc.SelectObject(oldPen);
            dc.SelectObject(oldBrush);
        }, pattern.get(), true, nullptr, &bound);
        // The outline pass then draws with a null brush, so the pattern already laid is not
        // covered.
        brush = false;
        if (!pen) return;
    }
    Paint([&](CDC& dc, int dx, int dy) {
        // The outline is always one pixel wide and solid, which the callers' width and dash test
        // ensures.
        CPen p(PS_SOLID, 1, penColor);
        CBrush br(brushColor);
        CGdiObject* oldPen = pen ? dc.SelectObject(&p) : dc.SelectStockObject(NULL_PEN);
        CGdiObject* oldBrush = brush ? dc.SelectObject(&br) : dc.SelectStockObject(NULL_BRUSH);
        const int l = ToPixel(a.x) - dx, t = ToPixel(a.y) - dy, r = ToPixel(b.x) - dx, btm = ToPixel(b.y) - dy;
        if (bEllipse) dc.Ellipse(l, t, r, btm);
        else dc.Rectangle(l, t, r, btm);
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
    }, nullptr, true, nullptr, &bound);
}

std::vector<DPoint> Player::EllipsePoints(double left, double top, double right, double bottom) const {
    // The semi-axes are mapped through the transform's linear part, and the sum of their Length
    // values stands for the radius in pixels.
    const double cx = (left + right) / 2, cy = (top + bottom) / 2, a = (right - left) / 2, b = (bottom - top) / 2;
    // Enough points that a chord stays within about a pixel of the curve.
    const DPoint ex = {m_toRaster.m11 * a, m_toRaster.m12 * a}, ey = {m_toRaster.m21 * b, m_toRaster.m22 * b};
    const double radius = std::min(Length(ex.x, ex.y) + Length(ey.x, ey.y), 1e6);
    // The count is 6 x sqrt(radius), clamped to 16 through 720. For example, a radius of 100 gives
    // 60 points, a radius of 1 gives 16, and the 1e6 cap would give 6000, clamped to 720. Sampling
    // starts at the logical right end and turns with increasing angle.
    const int n = std::clamp(static_cast<int>(2 * std::sqrt(radius) * 3), 16, 720);
    std::vector<DPoint> pts(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double t = 2 * M_PI * k / n;
        pts[static_cast<size_t>(k)] = ToRaster(DPoint{cx + a * std::cos(t), cy + b * std::sin(t)});
    }
    return pts;
}

void Player::Ellipse(double left, double top, double right, double bottom) {
    if (m_path.recording) {
        // In a path the ellipse becomes a closed polygon of points, whatever the pen is.
        AddToPath(EllipsePoints(left, top, right, bottom), true);
        return;
    }
    if (AxisAligned() && PenWidthPixels() <= 1.5 && PenDashes(PenWidthPixels()).empty()) {
        PaintLayerShape(true, ToRaster({left, top}), ToRaster({right, bottom}));
        return;
    }
    // Wide, dashed or rotated cases fill and stroke the polygon approximation instead of the
    // layer's ellipse.
    FillAndStroke({EllipsePoints(left, top, right, bottom)}, {true});
}

}  // namespace px::mf
