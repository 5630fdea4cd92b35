// Crafted pictures, read from their files by the library's RGB readers as the program reads a
// background: headers that claim far more pixels than their bytes hold, and progressive JPEGs whose
// scans each pass over the whole picture. Each must be read or refused in a fraction of a second on one
// core. The files are the fuzz regression inputs of fuzz/regress/<format>/; the counter `code` is the
// reader's last error, `pixels` what it returned.
//   bench_pixmill --benchmark_filter=Crafted
#include <benchmark/benchmark.h>

#include <string>
#include <sys/stat.h>

#include "pixmill/pixmill.h"

namespace {

void Crafted(benchmark::State& state, const char* name, BYTE* (*reader)(SourceHandle, UINT*, UINT*)) {
    const std::string path = std::string(QS_SOURCE_DIR) + "/fuzz/regress/" + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        state.SkipWithError("input missing");
        return;
    }
    int code = -1;
    double pixels = 0;
    for (auto _ : state) {
        SourceHandle source = OpenFileSource(path.c_str());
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
    state.counters["bytes"] = static_cast<double>(st.st_size);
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
