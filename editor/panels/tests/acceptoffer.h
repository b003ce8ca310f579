// Answers every name question (the string-input prompt) with the name it
// offers, and keeps the offers, so a test can see which names were proposed.
#pragma once

#include <string>
#include <vector>

#include "outside/lf3d/strinput.h"

class AcceptOffer {
 public:
  AcceptOffer() {
    old_ = set_str_input_handler([this](const StrInputRequest& r, std::string& out) {
      offers.push_back(r.default_text);
      out = r.default_text;
      return true;
    });
  }
  ~AcceptOffer() { set_str_input_handler(old_); }
  std::vector<std::string> offers;

 private:
  StrInputHandler old_;
};
