// Registers the component types of this folder with the fields content files set.
#pragma once

void RegisterServicesComponents();
