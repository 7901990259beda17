/*
 * Copies a record and unboxes its diagnostic, the two operations where the union of text pointers
 * and owned pointer needs care.
 */
#include "nuv_parser/error_handler/deferred_parse_error.h"

namespace nuv::parser {

DeferredParseError DeferredParseError::clone() const {
  DeferredParseError copy(kind_);
  copy.byte_ = byte_;
  copy.byte2_ = byte2_;
  copy.present_ = present_;
  copy.allowed_ = allowed_;
  copy.value_ = value_;
  copy.span_ = span_;
  copy.span2_ = span2_;
  copy.span3_ = span3_;
  for (int i = 0; i < 3; ++i) copy.text_len_[i] = text_len_[i];
  if (kind_ == DeferredErrorKind::Diagnostic) {
    // Sharing the pointer would make both destructors delete the same diagnostic.
    copy.boxed_ = new NuvDiagnostic(boxed_->clone());
  } else {
    for (int i = 0; i < 3; ++i) copy.text_ptr_[i] = text_ptr_[i];
  }
  return copy;
}

NuvDiagnostic DeferredParseError::take_diagnostic() && {
  NUV_CHECK(kind_ == DeferredErrorKind::Diagnostic, kUnwrapNone);
  NuvDiagnostic diagnostic = std::move(*boxed_);
  delete boxed_;
  // With the kind reset, the destructor's `release()` skips the box already deleted here.
  kind_ = DeferredErrorKind::None;
  return diagnostic;
}

}  // namespace nuv::parser
