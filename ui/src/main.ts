// The page's first script, kept small: it sends the start-up requests, then loads the
// application, which the back end's answers meet when it first renders.
import { sendStartupRequests } from "./early";

sendStartupRequests();
void import("./boot");
