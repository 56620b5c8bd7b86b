// The application's door to the engine: result codes turned into texts and exceptions, and
// typed, type-checked access to the parameters of the global context.
#pragma once

#include <cstdint>
#include <string>

namespace dactyra {

// The text for a negative engine code ("Invalid features format"); empty for a code >= 0 and
// the code in decimal for a code the table does not know.
std::string EngineErrorText(int32_t code);
// "OK", "OK (3)" or the error text.
std::string EngineResultText(int32_t code);

// Passes a result >= 0 through; a negative one raises CException with
// "Dactyra error:\n\tCode = %d\n\tDescription = %s".
int32_t EngineCheck(int32_t result);

// Parameters of the global context. Each getter first asks the engine for the parameter's
// type and raises "Arcavel parameter is of wrong type" when it is not the expected one.
uint32_t GetEngineUnsigned(int32_t id);
int32_t GetEngineInt(int32_t id);
std::string GetEngineText(int32_t id);
// Sets an int parameter; returns its previous value.
int32_t SetEngineInt(int32_t id, int32_t value);

// The engine's identity for the About box and the log.
std::string EngineNameText();
// "<name>    Version 1.2.1.0".
std::string EngineVersionText();
std::string EngineNoticeText();

}  // namespace dactyra
