/*
 * Holds the process's one set of launcher functions, replaced whole by the setter and read by
 * constant reference.
 */
#include "classes/client/client_launcher_services.h"

#include <utility>

namespace {

ClientLauncherServices& services() {
    static ClientLauncherServices installed;
    return installed;
}

} // namespace

void SetClientLauncherServices(ClientLauncherServices launcher) {
    services() = std::move(launcher);
}

const ClientLauncherServices& GetClientLauncherServices() {
    return services();
}
