/*
 * Gives SecretStore's virtual destructor its out-of-line definition.
 */
#include "platform/SecretStore.h"

namespace vostrel {

SecretStore::~SecretStore() = default;

} // namespace vostrel
