#pragma once

// Shared routines of the business modules.
