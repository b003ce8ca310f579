/*
 * Picks a fixed text by number; the results are string literals, so callers never free them.
 */
#include "cmdrelay/relaytext.h"

const char* relay_text(int id) {
  switch (id) {
    case 1:
      return "主机地址：\n1、如不填，则自动搜索局域网内所有主机\n2、如填127.0.0.1，则表示主机在本机\n\n会话名称：\n"
             "1、如不填，则使用第一个找到的会话";
    case 2: return "网络接口 - 未连接!";
    case 3: return "网络接口 - 连接成功!";
    default: return "";
  }
}
