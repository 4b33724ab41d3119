import { createRoot } from "react-dom/client";
import { App } from "./App";
import { createOperations } from "./operations";
import { createStore } from "./state";
import "./styles.css";

// Start-up loading goes out before React's first render, so the back end answers while the page
// is being built and drawn. The page lives as long as the window, so it is never stopped.
const store = createStore();
const ops = createOperations(store);
ops.start();
createRoot(document.getElementById("root")!).render(<App started={{ store, ops }} />);
