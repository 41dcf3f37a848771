/*
 * Fills the service requests field by field over a fresh record, whose untouched bytes stay blank.
 */
#include "records/requests.h"

namespace records {

CodeRequest codeRequest(char function, std::string_view code) {
  CodeRequest r;  // blanks
  setText(r, CodeRequestLayout::Function, std::string_view(&function, 1));
  setText(r, CodeRequestLayout::Code, code);
  return r;
}

TitleRequest titleRequest(std::string_view text) {
  using L = TitleRequestLayout;
  TitleRequest r;
  setText(r, L::Function, "Z");
  // The length is the Text field's size, 40, whatever the length of `text`.
  setBinaryBE(r, L::TextLength, L::Text.length);
  setText(r, L::Text, text);
  return r;
}

void setSectionTitle(SectionTitleRecord& rec, int menu, std::string_view title) {
  using L = SectionTitleRecordLayout;
  setPacked(rec, L::TitleRoot, 0);
  setPacked(rec, L::TitleMenu, menu);
  setText(rec, L::TitleText, title);
}

}  // namespace records
