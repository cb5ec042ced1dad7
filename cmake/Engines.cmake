# Engines (CLD2, Apertium helpers, Tesseract) are linked here as they arrive.
