// Anchor of the framework library; the subsystems live in their own files.
