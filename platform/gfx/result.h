// Result codes of the graphics layer: plain `long` values, negative on
// failure, numbered like the classic DirectX results so that the names the
// user sees in error messages ("ErrCode = ...") stay the familiar ones.
#pragma once

#include <cstdint>

namespace gfx {

constexpr long make_result(std::uint32_t code) { return static_cast<long>(static_cast<std::int32_t>(code)); }

constexpr long OK = 0;
constexpr long S_FALSE_RESULT = 1;

constexpr long ERR_WRONGTEXTUREFORMAT = make_result(0x88760818u);
constexpr long ERR_UNSUPPORTEDCOLOROPERATION = make_result(0x88760819u);
constexpr long ERR_UNSUPPORTEDCOLORARG = make_result(0x8876081Au);
constexpr long ERR_UNSUPPORTEDALPHAOPERATION = make_result(0x8876081Bu);
constexpr long ERR_UNSUPPORTEDALPHAARG = make_result(0x8876081Cu);
constexpr long ERR_TOOMANYOPERATIONS = make_result(0x8876081Du);
constexpr long ERR_CONFLICTINGTEXTUREFILTER = make_result(0x8876081Eu);
constexpr long ERR_UNSUPPORTEDFACTORVALUE = make_result(0x8876081Fu);
constexpr long ERR_CONFLICTINGRENDERSTATE = make_result(0x88760821u);
constexpr long ERR_UNSUPPORTEDTEXTUREFILTER = make_result(0x88760822u);
constexpr long ERR_CONFLICTINGTEXTUREPALETTE = make_result(0x88760826u);
constexpr long ERR_DRIVERINTERNALERROR = make_result(0x88760827u);
constexpr long ERR_NOTFOUND = make_result(0x88760866u);
constexpr long ERR_MOREDATA = make_result(0x88760867u);
constexpr long ERR_DEVICELOST = make_result(0x88760868u);
constexpr long ERR_DEVICENOTRESET = make_result(0x88760869u);
constexpr long ERR_NOTAVAILABLE = make_result(0x8876086Au);
constexpr long ERR_INVALIDDEVICE = make_result(0x8876086Bu);
constexpr long ERR_INVALIDCALL = make_result(0x8876086Cu);
constexpr long ERR_DRIVERINVALIDCALL = make_result(0x8876086Du);
constexpr long ERR_OUTOFVIDEOMEMORY = make_result(0x8876017Cu);

// Mesh and file helper results.
constexpr long ERR_CANNOTMODIFYINDEXBUFFER = make_result(0x88760B54u);
constexpr long ERR_INVALIDMESH = make_result(0x88760B55u);
constexpr long ERR_CANNOTATTRSORT = make_result(0x88760B56u);
constexpr long ERR_SKINNINGNOTSUPPORTED = make_result(0x88760B57u);
constexpr long ERR_TOOMANYINFLUENCES = make_result(0x88760B58u);
constexpr long ERR_INVALIDDATA = make_result(0x88760B59u);
constexpr long ERR_LOADEDMESHHASNODATA = make_result(0x88760B5Au);

// General results.
constexpr long ERR_NOTIMPL = make_result(0x80004001u);
constexpr long ERR_NOINTERFACE = make_result(0x80004002u);
constexpr long ERR_POINTER = make_result(0x80004003u);
constexpr long ERR_FAIL = make_result(0x80004005u);
constexpr long ERR_OUTOFMEMORY = make_result(0x8007000Eu);
constexpr long ERR_INVALIDARG = make_result(0x80070057u);

constexpr bool failed(long r) { return r < 0; }
constexpr bool succeeded(long r) { return r >= 0; }

// The symbolic name of a result ("D3DERR_INVALIDCALL", "E_OUTOFMEMORY"),
// "Unknown" for a code it does not know. Never null.
const char* error_name(long result);

}  // namespace gfx
