# Prints the occurrences dateutil's rrule gives for a series: one ISO date-time per line.
# Arguments: dtstart, RRULE value, window start, window end (ISO, local times).
import sys
from datetime import datetime
from dateutil.rrule import rrulestr

start, rule, first, last = sys.argv[1:5]
series = rrulestr(rule, dtstart=datetime.fromisoformat(start))
for when in series.between(datetime.fromisoformat(first), datetime.fromisoformat(last), inc=True)[:500]:
    print(when.isoformat())
