#include "outside/lfcom/commonworld.h"

CCommonWorld::CCommonWorld() = default;
CCommonWorld::~CCommonWorld() = default;

int CCommonWorld::execute_cmd(std::uint32_t cmd, std::uint32_t p1, std::uint32_t p2) {
  return CBaseWorld::execute_cmd(cmd, p1, p2);
}

int CCommonWorld::execute_str_cmd(const std::string& text) { return CBaseWorld::execute_str_cmd(text); }

void CCommonWorld::api_close_demo() { CBaseWorld::api_close_demo(); }
