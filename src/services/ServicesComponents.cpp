/*
 * Makes SocialBootstrap known to the component registry under its content-file name.
 */
#include "services/ServicesComponents.h"

#include "services/SocialBootstrap.h"

#include "engine/core/ComponentRegistry.h"

void RegisterServicesComponents() { eng::ComponentRegistry::instance().add<SocialBootstrap>("SocialBootstrap"); }
