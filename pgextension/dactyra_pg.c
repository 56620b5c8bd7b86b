/*
 * The engine inside PostgreSQL: features records matched where they are stored. Each server
 * process (a backend or a parallel worker) keeps one engine context of its own with the
 * parameters the caller sent and the probe it last prepared, so that matching a probe
 * against every row prepares it once per process, as the station's identification does.
 *
 * A row may carry its record's prepared candidate block (the column "Prepared", written by
 * a trigger for the parameters the database prepares for): a probe matched with parameters
 * the block fits uses it, any other probe (or a block that is not the row's record's) is
 * matched from the record, with the same result either way. Blocks are made in a context
 * of their own, so that writing rows never disturbs an identification of the same process.
 */
#include "postgres.h"

#include "access/htup_details.h"
#include "catalog/pg_type.h"
#include "commands/trigger.h"
#include "executor/spi.h"
#include "fmgr.h"
#include "funcapi.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/fmgroids.h"

#include <stdlib.h>
#include <string.h>

#include "dactyra/engine.h"

PG_MODULE_MAGIC;

/* The longest parameter list a caller may send: far beyond the engine's parameters, small
 * enough that a malformed list can not make the process hold much. */
#define MAX_PARAMETER_WORDS 65536
/* An array parameter has at most this many values (the engine's longest has 14). */
#define MAX_ARRAY_VALUES 64

/* An engine context and the parameter list it was made with. */
typedef struct ContextSlot {
  EngineContext* context;
  int32* parameters;
  int32 parameter_count;
} ContextSlot;

typedef struct MatchState {
  ContextSlot matching;
  int32 identifying;
  /* The prepared probe. */
  uint8* probe;
  int32 probe_length;
} MatchState;

static MatchState state;
/* The context that prepares candidate blocks of rows being written. */
static ContextSlot preparing;
static int32 engine_started;

static void ReportEngineError(const char* what, int32 code) {
  ereport(ERROR, (errcode(ERRCODE_EXTERNAL_ROUTINE_EXCEPTION),
                  errmsg("%s: Dactyra error %d", what, (int)code)));
}

/* The engine's global context only serves as the defaults each new context copies. */
static void StartEngine(void) {
  if (engine_started) return;
  if (EngineInitialize() < 0) ReportEngineError("engine initialization", DACTYRA_E_FAILED);
  engine_started = 1;
}

static void EndIdentification(void) {
  if (state.identifying) EngineIdentifyEnd(state.matching.context);
  state.identifying = 0;
  free(state.probe);
  state.probe = NULL;
  state.probe_length = 0;
}

/* The list as flat words: id, number of values, the values; for every parameter. */
static void ArrayWords(ArrayType* array, int32** words, int32* count) {
  if (ARR_NDIM(array) == 0) {
    *words = NULL;
    *count = 0;
    return;
  }
  if (ARR_NDIM(array) != 1 || ARR_HASNULL(array) || ARR_ELEMTYPE(array) != INT4OID) {
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("engine parameters must be a one-dimensional integer array "
                           "without nulls")));
  }
  *count = ArrayGetNItems(ARR_NDIM(array), ARR_DIMS(array));
  if (*count > MAX_PARAMETER_WORDS) {
    ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                    errmsg("engine parameter list of %d words is too long", (int)*count)));
  }
  *words = (int32*)ARR_DATA_PTR(array);
}

/* Applies the list to context in its order; a read-only parameter is passed over (the
 * caller sends every parameter it has). */
static void ApplyParameters(EngineContext* context, const int32* words, int32 count) {
  int32 at = 0;
  while (at < count) {
    const int32 id = words[at];
    int32 values;
    int32 type;
    int32 result;
    if (at + 1 >= count || words[at + 1] < 1 || words[at + 1] > MAX_ARRAY_VALUES ||
        words[at + 1] > count - at - 2) {
      ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                      errmsg("engine parameter list is malformed at word %d", (int)at)));
    }
    values = words[at + 1];
    type = EngineGetParameter(0, (void*)(intptr_t)id, context);
    if (type == DACTYRA_TYPE_INT32_ARRAY) {
      /* The engine copies as many values as the parameter has: fewer would be read past. */
      if (EngineGetParameter(id, NULL, context) != values) {
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("engine parameter %d takes %d values, %d were sent", (int)id,
                               (int)EngineGetParameter(id, NULL, context), (int)values)));
      }
      result = EngineSetParameter(id, (intptr_t)(words + at + 2), context);
    } else if (type == DACTYRA_TYPE_INT32 || type == DACTYRA_TYPE_UINT32 ||
               type == DACTYRA_TYPE_BOOL || type == DACTYRA_TYPE_BYTE) {
      if (values != 1) {
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("engine parameter %d takes one value, %d were sent", (int)id,
                               (int)values)));
      }
      result = EngineSetParameter(id, words[at + 2], context);
    } else {
      ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                      errmsg("engine parameter %d can not be set", (int)id)));
    }
    if (result < 0 && result != DACTYRA_E_READ_ONLY) {
      ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                      errmsg("engine parameter %d refused its value: Dactyra error %d", (int)id,
                             (int)result)));
    }
    at += 2 + values;
  }
}

/* The slot's context, made anew (with the engine's defaults, then the list) whenever the
 * list differs from the one it was made with. A new matching context ends the open
 * identification, whose probe was prepared with the old one. */
static EngineContext* SlotContext(ContextSlot* slot, ArrayType* parameters) {
  int32* words;
  int32 count;
  EngineContext* context = NULL;
  int32 result;
  ArrayWords(parameters, &words, &count);
  if (slot->context != NULL && count == slot->parameter_count &&
      (count == 0 || memcmp(words, slot->parameters, sizeof(int32) * count) == 0)) {
    return slot->context;
  }
  StartEngine();
  if (slot == &state.matching) EndIdentification();
  if (slot->context != NULL) EngineFreeContext(slot->context);
  slot->context = NULL;
  free(slot->parameters);
  slot->parameters = NULL;
  slot->parameter_count = 0;

  result = EngineCreateContext(NULL, &context);
  if (result < 0) ReportEngineError("engine context", result);
  PG_TRY();
  { ApplyParameters(context, words, count); }
  PG_CATCH();
  {
    EngineFreeContext(context);
    PG_RE_THROW();
  }
  PG_END_TRY();
  slot->parameters = (int32*)malloc(sizeof(int32) * (count > 0 ? count : 1));
  if (slot->parameters == NULL) {
    EngineFreeContext(context);
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
  }
  if (count > 0) memcpy(slot->parameters, words, sizeof(int32) * count);
  slot->parameter_count = count;
  slot->context = context;
  return context;
}

static EngineContext* ContextFor(ArrayType* parameters) {
  return SlotContext(&state.matching, parameters);
}

/* A record from a table or a caller: checked whole before the engine reads it. */
static int32 CheckedLength(bytea* record) {
  const int32 length = (int32)VARSIZE_ANY_EXHDR(record);
  if (length <= 0 || FeaturesValidate((const uint8*)VARDATA_ANY(record), length) != length) {
    return -1;
  }
  return length;
}

static void PrepareProbe(EngineContext* context, bytea* probe) {
  int32 length = (int32)VARSIZE_ANY_EXHDR(probe);
  int32 result;
  /* The probe of every row of a query: checked when it was prepared. */
  if (state.identifying && state.probe_length == length &&
      memcmp(state.probe, VARDATA_ANY(probe), length) == 0) {
    return;
  }
  length = CheckedLength(probe);
  if (length < 0) {
    ereport(ERROR, (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
                    errmsg("the probe is not a valid features record")));
  }
  EndIdentification();
  state.probe = (uint8*)malloc(length);
  if (state.probe == NULL)
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
  memcpy(state.probe, VARDATA_ANY(probe), length);
  state.probe_length = length;
  result = EngineIdentifyStart(state.probe, context);
  if (result < 0) {
    free(state.probe);
    state.probe = NULL;
    state.probe_length = 0;
    ReportEngineError("identification start", result);
  }
  state.identifying = 1;
}

PG_FUNCTION_INFO_V1(dactyra_features_g);
/* The G value of a valid features record. */
Datum dactyra_features_g(PG_FUNCTION_ARGS) {
  bytea* record = PG_GETARG_BYTEA_PP(0);
  if (CheckedLength(record) < 0) {
    ereport(ERROR, (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
                    errmsg("not a valid features record")));
  }
  PG_RETURN_INT32(FeaturesGetG((const uint8*)VARDATA_ANY(record)));
}

PG_FUNCTION_INFO_V1(dactyra_similarity);
/* The similarity of two records by verification, also below the threshold. */
Datum dactyra_similarity(PG_FUNCTION_ARGS) {
  bytea* first = PG_GETARG_BYTEA_PP(0);
  bytea* second = PG_GETARG_BYTEA_PP(1);
  EngineContext* context = ContextFor(PG_GETARG_ARRAYTYPE_P(2));
  MatchDetails details;
  int32 result;
  if (CheckedLength(first) < 0 || CheckedLength(second) < 0) {
    ereport(ERROR, (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
                    errmsg("not a valid features record")));
  }
  /* Verification and identification share the context: an open identification ends. */
  EndIdentification();
  memset(&details, 0, sizeof details);
  details.size = DACTYRA_MATCH_DETAILS_SMALL;
  result = EngineVerify((const uint8*)VARDATA_ANY(first), (const uint8*)VARDATA_ANY(second),
                        &details, context);
  if (result < 0 && result != DACTYRA_E_FAILED) ReportEngineError("verification", result);
  PG_RETURN_INT32(details.similarity);
}

/* One step of an identification as a (result, similarity) row; prepared is NULL, or the
 * row's stored block. */
static Datum MatchStep(FunctionCallInfo fcinfo, bytea* probe, bytea* candidate, bytea* prepared,
                       ArrayType* parameters) {
  EngineContext* context = ContextFor(parameters);
  TupleDesc descriptor = (TupleDesc)fcinfo->flinfo->fn_extra;
  Datum values[2];
  bool nulls[2] = {false, false};
  MatchDetails details;
  int32 result = DACTYRA_E_FEATURES_FORMAT;
  if (descriptor == NULL) {
    /* Looked up once per query, not for every row: the lookup costs as much as a fifth of
     * a comparison. */
    MemoryContext caller = MemoryContextSwitchTo(fcinfo->flinfo->fn_mcxt);
    if (get_call_result_type(fcinfo, NULL, &descriptor) != TYPEFUNC_COMPOSITE) {
      MemoryContextSwitchTo(caller);
      ereport(ERROR,
              (errcode(ERRCODE_FEATURE_NOT_SUPPORTED), errmsg("a composite result is needed")));
    }
    descriptor = BlessTupleDesc(CreateTupleDescCopy(descriptor));
    MemoryContextSwitchTo(caller);
    fcinfo->flinfo->fn_extra = descriptor;
  }
  PrepareProbe(context, probe);
  memset(&details, 0, sizeof details);
  details.size = DACTYRA_MATCH_DETAILS_SMALL;
  if (CheckedLength(candidate) >= 0) {
    const uint8* record = (const uint8*)VARDATA_ANY(candidate);
    result = DACTYRA_E_INVALID_ARGUMENT;
    if (prepared != NULL && VARSIZE_ANY_EXHDR(prepared) > 0) {
      /* The engine matches from the record itself where the block was made for other
       * parameters; a block it refuses (made from another record, or not a block at all:
       * a row written past the trigger) is passed over. */
      result = EngineIdentifyNextPrepared(record, (const uint8*)VARDATA_ANY(prepared),
                                          (int32)VARSIZE_ANY_EXHDR(prepared), &details, context);
    }
    if (result == DACTYRA_E_INVALID_ARGUMENT) {
      memset(&details, 0, sizeof details);
      details.size = DACTYRA_MATCH_DETAILS_SMALL;
      result = EngineIdentifyNext(record, &details, context);
    }
  }
  values[0] = Int32GetDatum(result);
  values[1] = Int32GetDatum(details.similarity);
  PG_RETURN_DATUM(HeapTupleGetDatum(heap_form_tuple(descriptor, values, nulls)));
}

PG_FUNCTION_INFO_V1(dactyra_match);
/* One step of an identification: the probe (prepared once per process) against one stored
 * record. Returns (result, similarity) as the engine's identification step gives them; a
 * stored record that is not valid gives the engine's features format error, as a record the
 * engine refused would, without ending the query. */
Datum dactyra_match(PG_FUNCTION_ARGS) {
  return MatchStep(fcinfo, PG_GETARG_BYTEA_PP(0), PG_GETARG_BYTEA_PP(1), NULL,
                   PG_GETARG_ARRAYTYPE_P(2));
}

PG_FUNCTION_INFO_V1(dactyra_match_prepared);
/* dactyra_match with the row's prepared block (argument 3, NULL where the row has none):
 * the same results, with less work where the block fits the parameters. */
Datum dactyra_match_prepared(PG_FUNCTION_ARGS) {
  if (PG_ARGISNULL(0) || PG_ARGISNULL(1) || PG_ARGISNULL(3)) PG_RETURN_NULL();
  return MatchStep(fcinfo, PG_GETARG_BYTEA_PP(0), PG_GETARG_BYTEA_PP(1),
                   PG_ARGISNULL(2) ? NULL : PG_GETARG_BYTEA_PP(2), PG_GETARG_ARRAYTYPE_P(3));
}

/* The prepared block of a record for a parameter list, or NULL for a record that is not
 * valid (such a row is kept as it was written, and matched as today). */
static bytea* PreparedBlock(bytea* record, ArrayType* parameters) {
  EngineContext* context = SlotContext(&preparing, parameters);
  bytea* block;
  int32 size = 0;
  int32 result;
  if (CheckedLength(record) < 0) return NULL;
  block = (bytea*)palloc(VARHDRSZ + DACTYRA_MAX_PREPARED_SIZE);
  result = EnginePrepareCandidate((const uint8*)VARDATA_ANY(record), (uint8*)VARDATA(block), &size,
                                  context);
  if (result < 0) {
    pfree(block);
    if (result == DACTYRA_E_OUT_OF_MEMORY) {
      ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
    }
    return NULL;
  }
  if (size <= 0 || size > DACTYRA_MAX_PREPARED_SIZE)
    ReportEngineError("preparation", DACTYRA_E_FAILED);
  SET_VARSIZE(block, VARHDRSZ + size);
  return block;
}

PG_FUNCTION_INFO_V1(dactyra_prepare);
/* The prepared candidate block of a record for the parameters given. */
Datum dactyra_prepare(PG_FUNCTION_ARGS) {
  bytea* block = PreparedBlock(PG_GETARG_BYTEA_PP(0), PG_GETARG_ARRAYTYPE_P(1));
  if (block == NULL) PG_RETURN_NULL();
  PG_RETURN_BYTEA_P(block);
}

/* A trigger's parameter list (its one argument, integer[] text), read once per query. */
typedef struct TriggerParameters {
  char* text;
  ArrayType* parameters;
} TriggerParameters;

static ArrayType* TriggerParameterList(FunctionCallInfo fcinfo, const Trigger* trigger) {
  TriggerParameters* cached = (TriggerParameters*)fcinfo->flinfo->fn_extra;
  MemoryContext caller;
  Datum list;
  if (trigger->tgnargs != 1) {
    ereport(ERROR, (errcode(ERRCODE_TRIGGERED_ACTION_EXCEPTION),
                    errmsg("dactyra_prepare_row takes the parameter list as its one argument")));
  }
  if (cached != NULL && strcmp(cached->text, trigger->tgargs[0]) == 0) return cached->parameters;
  caller = MemoryContextSwitchTo(fcinfo->flinfo->fn_mcxt);
  list = OidInputFunctionCall(F_ARRAY_IN, trigger->tgargs[0], INT4OID, -1);
  if (cached == NULL) cached = (TriggerParameters*)palloc0(sizeof(TriggerParameters));
  cached->text = pstrdup(trigger->tgargs[0]);
  cached->parameters = DatumGetArrayTypeP(list);
  MemoryContextSwitchTo(caller);
  fcinfo->flinfo->fn_extra = cached;
  return cached->parameters;
}

PG_FUNCTION_INFO_V1(dactyra_prepare_row);
/* The trigger that writes the row's "Prepared" from its "Features" as the row is written. */
Datum dactyra_prepare_row(PG_FUNCTION_ARGS) {
  TriggerData* data = (TriggerData*)fcinfo->context;
  TupleDesc descriptor;
  HeapTuple row;
  int features_column;
  int prepared_column;
  Datum features;
  Datum block = (Datum)0;
  bool features_null;
  bool block_null = true;
  if (!CALLED_AS_TRIGGER(fcinfo) || !TRIGGER_FIRED_BEFORE(data->tg_event) ||
      !TRIGGER_FIRED_FOR_ROW(data->tg_event) ||
      !(TRIGGER_FIRED_BY_INSERT(data->tg_event) || TRIGGER_FIRED_BY_UPDATE(data->tg_event))) {
    ereport(ERROR, (errcode(ERRCODE_TRIGGERED_ACTION_EXCEPTION),
                    errmsg("dactyra_prepare_row must run before each inserted or updated row")));
  }
  row = TRIGGER_FIRED_BY_UPDATE(data->tg_event) ? data->tg_newtuple : data->tg_trigtuple;
  descriptor = RelationGetDescr(data->tg_relation);
  features_column = SPI_fnumber(descriptor, "Features");
  prepared_column = SPI_fnumber(descriptor, "Prepared");
  if (features_column <= 0 || prepared_column <= 0 ||
      TupleDescAttr(descriptor, features_column - 1)->atttypid != BYTEAOID ||
      TupleDescAttr(descriptor, prepared_column - 1)->atttypid != BYTEAOID) {
    ereport(ERROR, (errcode(ERRCODE_TRIGGERED_ACTION_EXCEPTION),
                    errmsg("dactyra_prepare_row needs the bytea columns \"Features\" and "
                           "\"Prepared\"")));
  }
  features = heap_getattr(row, features_column, descriptor, &features_null);
  if (!features_null) {
    bytea* prepared =
        PreparedBlock(DatumGetByteaPP(features), TriggerParameterList(fcinfo, data->tg_trigger));
    if (prepared != NULL) {
      block = PointerGetDatum(prepared);
      block_null = false;
    }
  }
  return PointerGetDatum(
      heap_modify_tuple_by_cols(row, descriptor, 1, &prepared_column, &block, &block_null));
}

PG_FUNCTION_INFO_V1(dactyra_prepared_fits);
/* Whether a stored block is a valid block made for these parameters (which it checks). */
Datum dactyra_prepared_fits(PG_FUNCTION_ARGS) {
  bytea* block = PG_GETARG_BYTEA_PP(0);
  EngineContext* context = SlotContext(&preparing, PG_GETARG_ARRAYTYPE_P(1));
  PG_RETURN_BOOL(EnginePreparedIsCurrent((const uint8*)VARDATA_ANY(block),
                                         (int32)VARSIZE_ANY_EXHDR(block), context) == 1);
}
