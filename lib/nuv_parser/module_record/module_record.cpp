#include "nuv_parser/module_record/module_record.h"

namespace nuv::parser {

ModuleRecordBuilder::Finished ModuleRecordBuilder::finish() {
  Finished finished;
  finished.record.has_module_syntax = has_module_syntax_;
  finished.record.import_metas = import_metas_;
  return finished;
}

}  // namespace nuv::parser
