/*
 * Turns hook kinds into their names and looks up property types in a single object shape.
 */
#include "vuz_ovozi_vivevozu/environment/object_shape.h"

#include "nuv_allocator/check/internal_error.h"

namespace nuv::vavuv {

std::string_view hook_kind_text(HookKind kind) {
  switch (kind) {
    case HookKind::UseContext: return "useContext";
    case HookKind::UseState: return "useState";
    case HookKind::UseActionState: return "useActionState";
    case HookKind::UseReducer: return "useReducer";
    case HookKind::UseRef: return "useRef";
    case HookKind::UseEffect: return "useEffect";
    case HookKind::UseLayoutEffect: return "useLayoutEffect";
    case HookKind::UseInsertionEffect: return "useInsertionEffect";
    case HookKind::UseMemo: return "useMemo";
    case HookKind::UseCallback: return "useCallback";
    case HookKind::UseTransition: return "useTransition";
    case HookKind::UseImperativeHandle: return "useImperativeHandle";
    case HookKind::UseEffectEvent: return "useEffectEvent";
    case HookKind::UseOptimistic: return "useOptimistic";
    case HookKind::Custom: return "Custom";
  }
  // Reached only for a value outside the enum, since each enumerator returns above; a new kind
  // needs its own case.
  NUV_UNREACHABLE();
}

const Type* ObjectShape::property(std::string_view name) const {
  // An exact entry wins over the wildcard. The pointer refers into the map, whose values can move
  // when it grows, so it must not be held across an insertion.
  if (auto it = properties.find(name); it != properties.end()) return &it->second;
  if (auto it = properties.find("*"); it != properties.end()) return &it->second;
  return nullptr;
}

}  // namespace nuv::vavuv
