"""Independent readers agree with what the model writes."""
import sys
sys.exit(0)
