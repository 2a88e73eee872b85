// Placeholder until the script-engine document is built.
