#include "facade/parameter_snapshot.h"

#include <cstring>

#include "facade/engine_facade.h"

namespace dactyra {

namespace {

// Ids below this are the engine's identity (name, version, notice); the engine takes ids up
// to the last one.
constexpr int32_t kFirstParameter = 100;
constexpr int32_t kLastParameter = 29999;

void AppendParameter(int32_t id, EngineContext* context, std::vector<int32_t>& words) {
  const int32_t type = EngineGetParameter(0, reinterpret_cast<void*>(intptr_t{id}), context);
  switch (type) {
    case DACTYRA_TYPE_INT32:
    case DACTYRA_TYPE_UINT32:
    case DACTYRA_TYPE_BOOL:
    case DACTYRA_TYPE_BYTE: {
      // A byte parameter writes one byte: the rest of the word stays zero.
      int32_t value = 0;
      EngineCheck(EngineGetParameter(id, &value, context));
      words.insert(words.end(), {id, 1, value});
      return;
    }
    case DACTYRA_TYPE_INT32_ARRAY: {
      const int32_t count = EngineCheck(EngineGetParameter(id, nullptr, context));
      std::vector<int32_t> values(static_cast<size_t>(count));
      EngineCheck(EngineGetParameter(id, values.data(), context));
      words.push_back(id);
      words.push_back(count);
      words.insert(words.end(), values.begin(), values.end());
      return;
    }
    default:
      // Unknown ids and texts: nothing to give.
      return;
  }
}

}  // namespace

std::vector<int32_t> EngineParameterSnapshot(const EngineContext* source) {
  EngineContext* context = const_cast<EngineContext*>(source);
  std::vector<int32_t> words;
  AppendParameter(DACTYRA_PARAM_MODE, context, words);
  for (int32_t id = kFirstParameter; id <= kLastParameter; ++id) {
    if (id != DACTYRA_PARAM_MODE) AppendParameter(id, context, words);
  }
  return words;
}

}  // namespace dactyra
