/*
 * Rethrows the exception being handled so that typed handlers, tried in order from specific to
 * general, can choose its text.
 */
#include "nuv_pipeline/driver/guard.h"

namespace nuv::pipeline {

std::string current_exception_text() {
  try {
    throw;
  } catch (const InternalError& e) {
    return std::string(e.message());
  } catch (const std::bad_alloc&) {
    return std::string(kOutOfMemory);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return std::string(kUnknownInternalError);
  }
}

}  // namespace nuv::pipeline
