// Crafted pictures, read from memory by the library's RGB readers: headers that claim far more pixels
// than their bytes hold, and progressive JPEGs whose scans each pass over the whole picture. Each must be
// read or refused in a fraction of a second on one core. The files are the fuzz regression inputs of
// fuzz/regress/<format>/; the counter `code` is the reader's last error, `pixels` what it returned.
//   bench_pixmill --benchmark_filter=Crafted
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "benchpicture.h"

namespace {

using benchpx::Bytes;

Bytes RegressionInput(const char* name) {
    Bytes bytes;
    const std::string path = std::string(QS_SOURCE_DIR) + "/fuzz/regress/" + name;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        BYTE block[65536];
        size_t n = 0;
        while ((n = std::fread(block, 1, sizeof(block), f)) > 0) bytes.insert(bytes.end(), block, block + n);
        std::fclose(f);
    }
    return bytes;
}

void Crafted(benchmark::State& state, const char* name, BYTE* (*reader)(SourceHandle, UINT*, UINT*)) {
    const Bytes file = RegressionInput(name);
    if (file.empty()) {
        state.SkipWithError("input missing");
        return;
    }
    int code = -1;
    double pixels = 0;
    for (auto _ : state) {
        SourceHandle source = OpenMemorySource(file.data(), static_cast<UINT>(file.size()));
        UINT w = 0, h = 0;
        BYTE* rgb = reader(source, &w, &h);
        code = GetLastErrorCode();
        pixels = static_cast<double>(w) * h;
        benchmark::DoNotOptimize(rgb);
        GlobalFree(rgb);
        CloseSource(source);
    }
    state.counters["code"] = code;
    state.counters["pixels"] = pixels;
    state.counters["bytes"] = static_cast<double>(file.size());
}

}  // namespace

BENCHMARK_CAPTURE(Crafted, PcxHeaderClaims16384, "pcx/claims-16384.pcx", ReadPcxToRgb)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Crafted, BmpRle8EndCodeOnly16384, "bmp/rle8-end-code-only.bmp", ReadBmpToRgb)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Crafted, PngZlibBomb16384, "png/zlib-bomb-16384.png", ReadPngToRgb)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Crafted, JpegClaims16384, "jpeg/claims-16384.jpg", ReadJpegToRgb)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Crafted, TiffDeflate16384, "tiff/deflate-16384.tif", ReadTiffToRgb)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Crafted, JpegProgressive4096ManyScans, "jpeg/progressive-4096-many-scans.jpg", ReadJpegToRgb)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Crafted, JpegProgressive8192ManyScans, "jpeg/progressive-8192-many-scans.jpg", ReadJpegToRgb)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
