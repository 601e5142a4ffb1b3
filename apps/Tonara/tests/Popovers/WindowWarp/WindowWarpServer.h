// WindowWarpServer: the window server's private warp calls, as a library of our own that records every mesh.
#pragma once

// Built beside the tests as a shared library, found by the path the popovers
// are compiled with and opened at run time, as the platform's private
// framework is. It exports the two C functions the warp genie looks up;
// everything else here is for the tests, which link the same library and so
// see the same calls. Any thread; the record is guarded.

#include <cstdint>
#include <vector>

extern "C" {
// A vertex of a warp mesh: a point of the window (top-left origin, y down) and where the server draws it (global display
// coordinates, top left of the primary display, y down).
struct TNWarpServerPoint {
    float localX;
    float localY;
    float globalX;
    float globalY;
};
int SLSMainConnectionID();
// 0 on success; 0 columns and rows with no mesh remove the window's warp.
int SLSSetWindowWarp(int connection, uint32_t window, int columns, int rows, const TNWarpServerPoint* mesh);
}

namespace window_warp_server {

inline constexpr int kConnectionID = 0x5157;

struct Call {
    int connection = 0;
    uint32_t window = 0;
    int columns = 0;
    int rows = 0;
    std::vector<TNWarpServerPoint> mesh;
    bool removesWarp() const { return columns == 0 && rows == 0 && mesh.empty(); }
};

std::vector<Call> calls();
// Every later call answers this code (0: success) and is recorded all the same.
void setFailureCode(int code);
void reset();

} // namespace window_warp_server
