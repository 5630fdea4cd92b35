/*
 * Test helpers that run the library's readers and writers on in-memory sources and sinks, keep
 * files in a per-test temporary folder, run netpbm and ImageMagick shell tools, and convert
 * between Netpbm bytes and the RGB `Image` or multi-channel `Samples` the tests compare. A typical
 * check builds a picture with `Pattern`, writes it with `MakePpm` into a `TempDir`, runs a tool on
 * it, and parses what the tool writes with `ParsePnm` or `ParseNetpbm`. `Decode` and `Encode` only
 * adapt each reader or writer signature to the `DecodeBy` and `EncodeBy` templates, which own the
 * source or sink lifetime and capture the last error code.
 */
#include "pxtest.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pxtest {

// The buffer's length is not stored, so `n` must match the reader's bytes per pixel; a 13 x 7 RGB
// result with n = 3 copies 273 bytes.
Bytes Decoded::Pixels(size_t n) const {
    if (!buffer) return {};
    return Bytes(buffer.get(), buffer.get() + size_t{w} * h * n);
}

// This is valid only for a 3-byte-per-pixel buffer, such as the one an RGB reader returns.
Image Decoded::AsImage() const { return Image{w, h, Pixels(3)}; }


Decoded Decode(RgbReader reader, const Bytes& bytes, UINT start) {
    // The reader writes the width and height through pointers into the `Decoded` that `DecodeBy`
    // returns; `reader` is captured by reference, which is fine because the lambda runs before
    // `DecodeBy` returns.
    return DecodeBy(bytes, [&](SourceHandle s, Decoded& d) { return reader(s, &d.w, &d.h); }, start);
}

Decoded Decode(PaletteReader reader, const Bytes& bytes, UINT start) {
    // `d.palette` decays to a pointer to its 256 entries, so the reader fills the returned palette
    // in place.
    return DecodeBy(bytes, [&](SourceHandle s, Decoded& d) { return reader(s, &d.w, &d.h, d.palette); }, start);
}

Bytes Encode(RgbWriter writer, const BYTE* rgb, UINT w, UINT h, int* err, UINT capacity) {
    return EncodeBy(capacity, err, [&](SinkHandle sink) { return writer(sink, rgb, w, h); });
}

Bytes Encode(PaletteWriter writer, const BYTE* pixels, UINT w, UINT h, const RGBQUAD* palette, int* err,
             UINT capacity) {
    return EncodeBy(capacity, err, [&](SinkHandle sink) { return writer(sink, pixels, w, h, palette); });
}

SourceHandle OpenEmptySource(bool bSeekWorks) {
    // Every callback ignores its `DWORD_PTR` argument, and the read callback returns 0 bytes. Both
    // seek lambdas are wrapped in `StreamSeekProc` because two distinct lambda types have no
    // common type for the conditional operator.
    return OpenCallbackSource(
        [](DWORD_PTR) -> BOOL { return TRUE; }, [](void*, UINT, DWORD_PTR) -> UINT { return 0; },
        bSeekWorks ? StreamSeekProc([](LONG, int, DWORD_PTR) -> BOOL { return TRUE; })
                   : StreamSeekProc([](LONG, int, DWORD_PTR) -> BOOL { return FALSE; }),
        [](DWORD_PTR) -> UINT { return 0; }, [](DWORD_PTR) -> UINT { return 0; }, [](DWORD_PTR) -> BOOL { return TRUE; },
        [](DWORD_PTR) -> BOOL { return TRUE; }, 0);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pxtest-XXXXXX").string();
    // `mkdtemp` rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char* dir = mkdtemp(buf.data());
    // If creation fails, the folder falls back to the shared "/tmp", and the destructor then
    // leaves it alone.
    m_dir = dir ? dir : "/tmp";
}

TempDir::~TempDir() {
    // The `error_code` overload keeps `remove_all` from throwing out of a destructor.
    std::error_code ec;
    if (m_dir != "/tmp") std::filesystem::remove_all(m_dir, ec);
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // `istreambuf_iterator` copies every byte, whitespace included; a missing file gives an empty
    // result.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes RegressionInput(const std::string& name) {
    const char* src = std::getenv("QS_SOURCE_DIR");
    // Without `QS_SOURCE_DIR`, the path is relative to the working directory, two levels up.
    return ReadFileBytes(std::string(src ? src : "../..") + "/fuzz/regress/" + name);
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

namespace {

// The next whitespace-separated number of a PNM header, skipping comments.
bool PnmNumber(const Bytes& b, size_t& i, UINT& v) {
    // Skips whitespace and any number of '#' comment lines, each running to its newline, before
    // the next number.
    for (;;) {
        while (i < b.size() && std::isspace(b[i])) ++i;
        if (i < b.size() && b[i] == '#') {
            while (i < b.size() && b[i] != '\n') ++i;
            continue;
        }
        break;
    }
    if (i >= b.size() || !std::isdigit(b[i])) return false;
    // Reads decimal digits and leaves `i` on the first byte after them, so "13 7" gives 13 with
    // `i` at the space.
    v = 0;
    while (i < b.size() && std::isdigit(b[i])) v = v * 10 + (b[i++] - '0');
    return true;
}

}  // namespace

bool ParsePnm(const Bytes& b, Image& image) {
    if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return false;
    const bool bColour = b[1] == '6';
    size_t i = 2;
    UINT w = 0, h = 0, maxval = 0;
    // Only maxval 255 is accepted, because every sample is then exactly one byte.
    if (!PnmNumber(b, i, w) || !PnmNumber(b, i, h) || !PnmNumber(b, i, maxval) || maxval != 255) return false;
    // The header ends in exactly one whitespace byte; skipping only that byte keeps raster bytes
    // that happen to look like whitespace.
    ++i;  // the single whitespace after maxval
    const size_t n = size_t{w} * h * (bColour ? 3 : 1);
    // The raster must be complete; a P6 of 13 x 7 needs 273 bytes after the header.
    if (b.size() < i + n) return false;
    image.w = w;
    image.h = h;
    image.rgb.resize(size_t{w} * h * 3);
    for (size_t p = 0; p < size_t{w} * h; ++p) {
        if (bColour) {
            std::memcpy(&image.rgb[3 * p], &b[i + 3 * p], 3);
        } else {
            image.rgb[3 * p] = image.rgb[3 * p + 1] = image.rgb[3 * p + 2] = b[i + p];
        }
    }
    return true;
}

Bytes MakePpm(const Image& image) {
    const std::string head = "P6\n" + std::to_string(image.w) + " " + std::to_string(image.h) + "\n255\n";
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), image.rgb.begin(), image.rgb.end());
    return out;
}

namespace {

// The next token of a P7 header line.
bool PamField(const Bytes& b, size_t& i, std::string& key, std::string& value) {
    // Reads one line per pass and skips empty and '#' lines. The key runs up to the first space
    // and the value is the rest, so "WIDTH 13" gives ("WIDTH", "13").
    while (i < b.size()) {
        size_t end = i;
        while (end < b.size() && b[end] != '\n') ++end;
        std::string line(b.begin() + static_cast<std::ptrdiff_t>(i), b.begin() + static_cast<std::ptrdiff_t>(end));
        i = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        key = line.substr(0, space);
        value = space == std::string::npos ? "" : line.substr(space + 1);
        return true;
    }
    return false;
}

bool PipeOutput(const std::string& command, Bytes& out) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return false;
    // Reads 64 KiB at a time until end of output. `pclose` gives the command's exit status, so a
    // failing tool yields false even after writing output.
    BYTE chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) out.insert(out.end(), chunk, chunk + n);
    return pclose(pipe) == 0;
}

}  // namespace

bool ParseNetpbm(const Bytes& b, Samples& s) {
    if (b.size() < 2 || b[0] != 'P') return false;
    size_t i = 2;
    UINT w = 0, h = 0, maxval = 0, channels = 0;
    if (b[1] == '5' || b[1] == '6') {
        channels = b[1] == '5' ? 1 : 3;
        if (!PnmNumber(b, i, w) || !PnmNumber(b, i, h) || !PnmNumber(b, i, maxval)) return false;
        ++i;
    } else if (b[1] == '7') {
        std::string key, value;
        // Skips the newline after "P7" so the first `PamField` call starts on a header line.
        ++i;
        while (PamField(b, i, key, value) && key != "ENDHDR") {
            if (key == "WIDTH") w = static_cast<UINT>(std::stoul(value));
            if (key == "HEIGHT") h = static_cast<UINT>(std::stoul(value));
            if (key == "DEPTH") channels = static_cast<UINT>(std::stoul(value));
            if (key == "MAXVAL") maxval = static_cast<UINT>(std::stoul(value));
        }
        // `key` equals "ENDHDR" only if that line was reached; a header that ends without it is
        // refused.
        if (key != "ENDHDR") return false;
    } else {
        return false;
    }
    if (maxval == 0 || maxval > 65535 || channels == 0) return false;
    // Samples above 255 take two bytes each, most significant first, so bytes 0x01 0x02 give 258.
    const size_t bytesPer = maxval > 255 ? 2 : 1;
    const size_t n = size_t{w} * h * channels;
    if (b.size() < i + n * bytesPer) return false;
    s.w = w;
    s.h = h;
    s.channels = channels;
    s.maxval = maxval;
    s.v.resize(n);
    for (size_t k = 0; k < n; ++k)
        s.v[k] = bytesPer == 2 ? (uint32_t{b[i + 2 * k]} << 8) | b[i + 2 * k + 1] : b[i + k];
    return true;
}

Bytes MakeNetpbm(const Samples& s) {
    std::string head;
    // One or three channels use P5 or P6. Any other count uses P7, where 2 is tagged
    // GRAYSCALE_ALPHA and every other count RGB_ALPHA.
    if (s.channels == 1 || s.channels == 3) {
        head = std::string(s.channels == 1 ? "P5" : "P6") + "\n" + std::to_string(s.w) + " " + std::to_string(s.h) +
               "\n" + std::to_string(s.maxval) + "\n";
    } else {
        head = "P7\nWIDTH " + std::to_string(s.w) + "\nHEIGHT " + std::to_string(s.h) + "\nDEPTH " +
               std::to_string(s.channels) + "\nMAXVAL " + std::to_string(s.maxval) + "\nTUPLTYPE " +
               (s.channels == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") + "\nENDHDR\n";
    }
    Bytes out(head.begin(), head.end());
    for (uint32_t v : s.v) {
        // The two-byte order matches `ParseNetpbm`, so writing and then parsing gives back the
        // same samples.
        if (s.maxval > 255) out.push_back(static_cast<BYTE>(v >> 8));
        out.push_back(static_cast<BYTE>(v));
    }
    return out;
}

bool ToolSamples(const std::string& command, Samples& samples) {
    Bytes out;
    return PipeOutput(command, out) && ParseNetpbm(out, samples);
}

Image ToImage(const Samples& s) {
    Image image{s.w, s.h, Bytes(size_t{s.w} * s.h * 3)};
    // With 3 or more channels, the first three are red, green and blue. With 1 or 2, channel 0
    // repeats; the channel past the colours is skipped by indexing.
    const bool bColour = s.channels >= 3;
    for (size_t p = 0; p < size_t{s.w} * s.h; ++p) {
        for (UINT c = 0; c < 3; ++c) {
            const uint32_t v = s.v[p * s.channels + (bColour ? c : 0)];
            // Rounds to nearest: with maxval 65535 and v = 32768, (8355840 + 32767) / 65535 = 128.
            image.rgb[3 * p + c] = static_cast<BYTE>((v * 255 + s.maxval / 2) / s.maxval);
        }
    }
    return image;
}

bool ToolImage(const std::string& command, Image& image) {
    Bytes out;
    return PipeOutput(command, out) && ParsePnm(out, image);
}

std::string Put(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    const std::string path = dir.Path(name);
    WriteFileBytes(path, bytes);
    return path;
}

Bytes CommandFile(const TempDir& dir, const std::string& command, const std::string& out) {
    const std::string path = dir.Path(out);
    std::filesystem::remove(path);
    // Runs in a subshell inside the folder, so relative names reach files `Put` there; the
    // parentheses make the redirection cover the whole command.
    if (!Run("cd " + dir.Path("") + " && (" + command + ") > " + path)) return {};
    return ReadFileBytes(path);
}

bool ReadSamplesWithTool(const TempDir& dir, const Bytes& file, const std::string& reader, Samples& samples) {
    // The file is always named readback.bin, so each call overwrites the last one.
    return ToolSamples(reader + " " + Put(dir, "readback.bin", file), samples);
}

Bytes MakeWithTool(const TempDir& dir, const Image& picture, const std::string& tool, const std::string& name) {
    // in.ppm is rewritten on every call, so a test's earlier picture does not survive.
    WriteFileBytes(dir.Path("in.ppm"), MakePpm(picture));
    const std::string out = dir.Path(name);
    if (!Run(tool + " " + dir.Path("in.ppm") + " > " + out)) return {};
    return ReadFileBytes(out);
}

bool ReadWithTool(const TempDir& dir, const Bytes& file, const std::string& reader, Image& image) {
    const std::string path = dir.Path("readback.bin");
    WriteFileBytes(path, file);
    return ToolImage(reader + " " + path, image);
}

size_t RowsBeforeTheCut(const Bytes& rgb, const Image& expected) {
    const size_t nRow = size_t{expected.w} * 3;
    // If the size is not w x h x 3, `SIZE_MAX` is returned at once.
    if (rgb.size() != nRow * expected.h) return SIZE_MAX;
    size_t k = 0;
    while (k < expected.h && std::equal(rgb.begin() + k * nRow, rgb.begin() + (k + 1) * nRow,
                                        expected.rgb.begin() + k * nRow))
        ++k;
    const bool bZeroAfter = std::all_of(rgb.begin() + k * nRow, rgb.end(), [](BYTE b) { return b == 0; });
    // For a 6 x 4 result whose rows 0 and 1 match and whose rows 2 and 3 are zero, this gives 2. A
    // full match gives h, because `all_of` on the empty remainder is true.
    return bZeroAfter ? k : SIZE_MAX;
}

Image Pattern(UINT w, UINT h, uint32_t seed) {
    Image image{w, h, Bytes(size_t{w} * h * 3)};
    uint32_t s = seed;
    for (UINT y = 0; y < h; ++y) {
        for (UINT x = 0; x < w; ++x) {
            // A linear congruential step on 32-bit unsigned values, which wrap, so the same seed
            // always gives the same picture.
            s = s * 1664525u + 1013904223u;
            BYTE* p = &image.rgb[(size_t{y} * w + x) * 3];
            // Red runs from 0 to 255 across the width and green down the height. A width or height
            // of 1 divides by 1; with w = 13, x = 12 gives 255.
            p[0] = static_cast<BYTE>(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = static_cast<BYTE>(y * 255 / (h > 1 ? h - 1 : 1));
            // Blue alternates by 3 x 2 cells between 0x80 and the generator's top byte.
            p[2] = static_cast<BYTE>(((x / 3 + y / 2) & 1) ? (s >> 24) : 0x80);
        }
    }
    return image;
}

Image PalettePattern(UINT w, UINT h, UINT colors, uint32_t seed) {
    Image image{w, h, Bytes(size_t{w} * h * 3)};
    uint32_t s = seed;
    for (size_t p = 0; p < size_t{w} * h; ++p) {
        s = s * 1664525u + 1013904223u;
        // The colour index comes from the state's upper bits modulo `colors`, and each index maps
        // to one fixed RGB triple, truncated to a byte.
        const UINT c = (s >> 16) % colors;
        image.rgb[3 * p] = static_cast<BYTE>(c * 37);
        image.rgb[3 * p + 1] = static_cast<BYTE>(255 - c * 11);
        image.rgb[3 * p + 2] = static_cast<BYTE>(c * 97 + 5);
    }
    return image;
}

}  // namespace pxtest
